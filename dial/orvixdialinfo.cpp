// The wheel menu's modules join this library as they are built.
namespace orvixdial { int libraryVersion() { return 1; } }
