// The driver's modules join this library as they are built.
namespace orvixdriver { int libraryVersion() { return 1; } }
