#pragma once
// The texts of the wheel's control socket, spelled once for both ends.
// Command texts are matched by the wheel as prefixes; a command ending in a
// space takes the rest of its text as its argument. Notice messages are what
// the wheel tells every client: its own, and the messages its shipped menu
// description gives its items.

namespace wheelprotocol {

namespace cmd {
constexpr char kActivate[] = "activate "; // + item ids
constexpr char kDeactivate[] = "deactivate ";
constexpr char kActiveQuery[] = "active?";
constexpr char kTransparency[] = "transparency"; // + qint32
constexpr char kSuperShow[] = "supershow";
constexpr char kSuperHide[] = "superhide";
constexpr char kSize[] = "size"; // + qint32
constexpr char kEnable[] = "enable "; // + item id
constexpr char kDisable[] = "disable "; // + item id
constexpr char kLoad[] = "load "; // + description file
constexpr char kMenu[] = "menu "; // + main menu id
constexpr char kClose[] = "close";
constexpr char kShow[] = "show";
constexpr char kHide[] = "hide";
constexpr char kSetColors[] = "setcolors "; // + submenu id, then one QString per slot
constexpr char kExitAnnotation[] = "exitann";
} // namespace cmd

namespace msg {
// The wheel's own notices.
constexpr char kLock[] = "lock";
constexpr char kUnlock[] = "unlock";
constexpr char kActive[] = "active";
constexpr char kInactive[] = "inactive";
constexpr char kQuit[] = "MsgQuit";
constexpr char kWheelMenuExit[] = "MsgWheelMenuExit";
constexpr char kToggleFromButton2[] = "MsgToggleWheelVisibilityFromButton2";

// Item messages.
constexpr char kPen[] = "MsgPen";
constexpr char kHL[] = "MsgHL";
constexpr char kShape[] = "MsgShape";
constexpr char kEraser[] = "MsgEraser";
constexpr char kSelector[] = "MsgSelector";
constexpr char kFwd[] = "MsgFwd";
constexpr char kBack[] = "MsgBack";
constexpr char kSnapshot[] = "MsgSnapshot";
constexpr char kVellumo[] = "MsgVellumo";
constexpr char kAnnotation[] = "MsgAnnotation";
constexpr char kOSK[] = "MsgOSK";
constexpr char kExitApp[] = "MsgExitApp";
constexpr char kAnnPen[] = "MsgAnnPen";
constexpr char kAnnHL[] = "MsgAnnHL";
constexpr char kAnnShape[] = "MsgAnnShape";
constexpr char kAnnEraser[] = "MsgAnnEraser";
constexpr char kAnnUndo[] = "MsgAnnUndo";
constexpr char kAnnRedo[] = "MsgAnnRedo";
constexpr char kAnnSave[] = "MsgAnnSave";
constexpr char kAnnExit[] = "MsgAnnExit";

// Palette choices; the argument is the slot, 1 based.
constexpr char kAnnPenColor[] = "MsgAnnPenColor";
constexpr char kAnnHLColor[] = "MsgAnnHLColor";
constexpr char kAnnShapeColor[] = "MsgAnnShapeColor";
constexpr char kAnnPenWidth[] = "MsgAnnPenWidth";
constexpr char kAnnHLWidth[] = "MsgAnnHLWidth";
constexpr char kAnnShapeWidth[] = "MsgAnnShapeWidth";
constexpr char kAnnEraserWidth[] = "MsgAnnEraserWidth";
constexpr char kAnnShapeShape[] = "MsgAnnShapeShape";

// A palette colour changed by double click: the number is the slot, the
// argument the colour's name.
constexpr char kAnnPenChangeColor[] = "MsgAnnPenChangeColor";
constexpr char kAnnHLChangeColor[] = "MsgAnnHLChangeColor";
constexpr char kAnnShapeChangeColor[] = "MsgAnnShapeChangeColor";
} // namespace msg

} // namespace wheelprotocol
