// The calibration program's modules join this library as they are built.
namespace penaligner { int libraryVersion() { return 1; } }
