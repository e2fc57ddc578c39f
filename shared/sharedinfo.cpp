// Placeholder translation unit so the library exists before its first real
// module lands.
namespace orvix { int sharedLibraryVersion() { return 1; } }
