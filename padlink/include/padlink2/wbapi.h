/*
 * Generates plain in-memory value classes from a few macros, each field macro expanding to
 * accessors plus two private members, the value and its flag. The classes nest by value: an Event
 * holds a Point, which holds a PenInfo, and a HardwareInfo holds a Port with its PortOptions, so a
 * type must be defined above the one that embeds it. Copying a message therefore copies the whole
 * tree, flags included, and the copy shares no storage with its source. The accessors take no
 * lock, so threads sharing one object have to bring their own. The macros are undefined again at
 * the end and do not leak into including files.
 */
#pragma once
// Message types that padlink2 and its callers pass to each other in memory.
// Each field has a value, a has-flag set when it is written and a default
// returned while it is unset; an unset sub-message reads as that type's
// default instance. The accessors follow the usual generated-message style
// (has_x, x, set_x, mutable_x, clear_x, CopyFrom, Clear, default_instance).
#include <cstdint>
#include <string>

namespace kelvra {
namespace wbapi {

// The getter returns the stored member without looking at the flag. That works because the
// initializer and clear_x both store def, so an unset field already holds its default. Setting a
// field to its default still marks it: on a fresh PenInfo id() is 0 and has_id() is false, and
// after set_id(0) id() is still 0 but has_id() is true. Setters do no range check, not even for
// enum fields.
#define KELVRA_WBAPI_SCALAR(Type, name, def)                                                                 \
public:                                                                                                      \
    bool has_##name() const                                                                                  \
    {                                                                                                        \
        return has_##name##_;                                                                                \
    }                                                                                                        \
    Type name() const                                                                                        \
    {                                                                                                        \
        return name##_;                                                                                      \
    }                                                                                                        \
    void set_##name(Type value)                                                                              \
    {                                                                                                        \
        name##_ = value;                                                                                     \
        has_##name##_ = true;                                                                                \
    }                                                                                                        \
    void clear_##name()                                                                                      \
    {                                                                                                        \
        name##_ = def;                                                                                       \
        has_##name##_ = false;                                                                               \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type name##_ = def;                                                                                      \
    bool has_##name##_ = false;

// The getter returns a reference to the member, so it lives as long as the message and shows later
// changes. mutable_x sets the flag when it is called, not when the string is written, so fetching
// the pointer just to read marks the field as set. The const char * overload needs a non-null,
// terminated string and stops at the first zero byte; text with embedded zeros has to go through
// the std::string overload.
#define KELVRA_WBAPI_STRING(name, def)                                                                       \
public:                                                                                                      \
    bool has_##name() const                                                                                  \
    {                                                                                                        \
        return has_##name##_;                                                                                \
    }                                                                                                        \
    const std::string &name() const                                                                          \
    {                                                                                                        \
        return name##_;                                                                                      \
    }                                                                                                        \
    void set_##name(const std::string &value)                                                                \
    {                                                                                                        \
        name##_ = value;                                                                                     \
        has_##name##_ = true;                                                                                \
    }                                                                                                        \
    void set_##name(const char *value)                                                                       \
    {                                                                                                        \
        name##_ = value;                                                                                     \
        has_##name##_ = true;                                                                                \
    }                                                                                                        \
    std::string *mutable_##name()                                                                            \
    {                                                                                                        \
        has_##name##_ = true;                                                                                \
        return &name##_;                                                                                     \
    }                                                                                                        \
    void clear_##name()                                                                                      \
    {                                                                                                        \
        name##_ = def;                                                                                       \
        has_##name##_ = false;                                                                               \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    std::string name##_ = def;                                                                               \
    bool has_##name##_ = false;

// A sub-message is held by value and kept at its defaults while unset, so the
// getter of an unset field returns a default instance.
#define KELVRA_WBAPI_MESSAGE(Type, name)                                                                     \
public:                                                                                                      \
    bool has_##name() const                                                                                  \
    {                                                                                                        \
        return has_##name##_;                                                                                \
    }                                                                                                        \
    const Type &name() const                                                                                 \
    {                                                                                                        \
        return name##_;                                                                                      \
    }                                                                                                        \
    Type *mutable_##name()                                                                                   \
    {                                                                                                        \
        has_##name##_ = true;                                                                                \
        return &name##_;                                                                                     \
    }                                                                                                        \
    void clear_##name()                                                                                      \
    {                                                                                                        \
        name##_.Clear();                                                                                     \
        has_##name##_ = false;                                                                               \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type name##_;                                                                                            \
    bool has_##name##_ = false;

// CopyFrom replaces and does not merge: a field unset in other ends up unset here too. Clear
// assigns a freshly built object, which resets nested messages and flags together with the values.
// default_instance is built on its first call and then shared, hence const. This macro leaves the
// access level at public, unlike the field macros, which end in private.
#define KELVRA_WBAPI_COMMON(Type)                                                                            \
public:                                                                                                      \
    void CopyFrom(const Type &other)                                                                         \
    {                                                                                                        \
        if (&other != this)                                                                                  \
            *this = other;                                                                                   \
    }                                                                                                        \
    void Clear()                                                                                             \
    {                                                                                                        \
        *this = Type();                                                                                      \
    }                                                                                                        \
    static const Type &default_instance()                                                                    \
    {                                                                                                        \
        static const Type instance;                                                                          \
        return instance;                                                                                     \
    }

// ---- enumerations ----------------------------------------------------------

enum Event_Type {
    // Zero is also the default of Event::type(), so an event whose type was never written reads as
    // BOARD_ERROR; has_type() tells the two apart.
    Event_Type_BOARD_ERROR = 0,
    // Board sends this for a pen-down point that does not directly follow another pen-down point.
    // Point statuses 1, 1, 2, 1 give PEN_DOWN, PEN_MOVE, PEN_UP, PEN_DOWN.
    Event_Type_PEN_DOWN = 1,
    Event_Type_PEN_MOVE = 2,
    // Depends on the current point alone, so two pen-up points in a row give two of these events.
    Event_Type_PEN_UP = 3,
    Event_Type_BATTERY_LOW = 4,
    Event_Type_COMM_LOST = 5,
    Event_Type_STATUS_FC = 6,
    Event_Type_SYSTEM_5_BUTTON_UP = 7,
    // Highest value in use. A type added after it also needs the upper bound in Event_Type_IsValid
    // raised, and a constant in class Event.
    Event_Type_STATUS_FE = 8,
};
// Takes an int so that a raw number can be tested before it is cast to the enum.
inline bool Event_Type_IsValid(int value)
{
    // One range check is enough because the values run from 0 to 8 without a gap.
    return value >= 0 && value <= 8;
}

enum Port_Type {
    // The default of Port::type(), so a default-constructed Port counts as USB and not as NONE.
    Port_Type_USB = 0,
    // The numbering skips 1, which is why Port_Type_IsValid cannot use a single range.
    Port_Type_SERIAL = 2,
    // A Board constructed with this type creates no data processor, and its Connect answers
    // STATUS_NOT_SUPPORTED.
    Port_Type_NONE = 3,
    Port_Type_FILE = 4,
};
inline bool Port_Type_IsValid(int value)
{
    // 0 passes, 1 fails, 2 to 4 pass and 5 fails.
    return value == 0 || (value >= 2 && value <= 4);
}

enum PortOptions_PacketOutputType {
    // Read from options whose output type was never set, so leaving the field alone and choosing
    // NONE look the same except for the has-flag.
    PortOptions_PacketOutputType_NONE = 0,
    PortOptions_PacketOutputType_RAW = 1,
};
inline bool PortOptions_PacketOutputType_IsValid(int value)
{
    // Lists the accepted values one by one; a new output type has to be added here as well.
    return value == 0 || value == 1;
}

enum PodLocation_Location {
    // The sole location, and at the same time the default of an unset field.
    PodLocation_Location_TOP = 0,
};
inline bool PodLocation_Location_IsValid(int value)
{
    // With one enumerator, any number but 0 is rejected.
    return value == 0;
}

enum OemInfo_OemName {
    // Doubles as the default, so OEM data that was never filled in reads as UNKNOWN.
    OemInfo_OemName_UNKNOWN = 0,
    OemInfo_OemName_KELVRA = 1,
};
inline bool OemInfo_OemName_IsValid(int value)
{
    // Has to grow together with the enum; until then a new name's number would be rejected.
    return value == 0 || value == 1;
}

// ---- messages --------------------------------------------------------------

class PenInfo
{
    // The class needs no access label of its own, since each macro opens with public and the field
    // macros close with private. The uses take no semicolon because they expand to complete member
    // definitions.
    KELVRA_WBAPI_SCALAR(bool, button1, false)
    KELVRA_WBAPI_SCALAR(bool, button2, false)
    KELVRA_WBAPI_SCALAR(bool, tip, false)
    KELVRA_WBAPI_SCALAR(std::int32_t, id, 0)
    KELVRA_WBAPI_COMMON(PenInfo)
};

// Board::OutputPoint writes all three fields, taking the pen through mutable_pen_info().
// has_pen_info() is therefore true in its pen events even if no single field of the pen was set.
class Point
{
    KELVRA_WBAPI_SCALAR(double, x, 0.0)
    KELVRA_WBAPI_SCALAR(double, y, 0.0)
    KELVRA_WBAPI_MESSAGE(PenInfo, pen_info)
    KELVRA_WBAPI_COMMON(Point)
};

// The type is a bare integer rather than an enum, so there is no validity function for it and
// set_type takes whatever number it is given.
class SubEvent
{
    KELVRA_WBAPI_SCALAR(std::int32_t, type, 0)
    KELVRA_WBAPI_COMMON(SubEvent)
};

// The type does not enforce which sub-messages are present, so a reader should ask has_point() or
// has_sub_event() before trusting the contents; an absent point reads as (0, 0). The pen events
// built by Board carry a point and leave sub_event unset.
class Event
{
public:
    // A plain alias, so Event::Type and Event_Type are one type and the two spellings can be mixed
    // freely.
    typedef Event_Type Type;
    // These constants repeat the enumerators under the class name, so callers can write
    // Event::PEN_DOWN. Being constexpr, they also work as case labels.
    static constexpr Type BOARD_ERROR = Event_Type_BOARD_ERROR;
    static constexpr Type PEN_DOWN = Event_Type_PEN_DOWN;
    static constexpr Type PEN_MOVE = Event_Type_PEN_MOVE;
    static constexpr Type PEN_UP = Event_Type_PEN_UP;
    static constexpr Type BATTERY_LOW = Event_Type_BATTERY_LOW;
    static constexpr Type COMM_LOST = Event_Type_COMM_LOST;
    static constexpr Type STATUS_FC = Event_Type_STATUS_FC;
    static constexpr Type SYSTEM_5_BUTTON_UP = Event_Type_SYSTEM_5_BUTTON_UP;
    static constexpr Type STATUS_FE = Event_Type_STATUS_FE;
    static bool Type_IsValid(int value) { return Event_Type_IsValid(value); }

    KELVRA_WBAPI_SCALAR(Event_Type, type, Event_Type_BOARD_ERROR)
    KELVRA_WBAPI_MESSAGE(Point, point)
    KELVRA_WBAPI_MESSAGE(SubEvent, sub_event)
    KELVRA_WBAPI_COMMON(Event)
};

// Board copies stroke_filter into its own switch when it is constructed from a port and in
// set_port and set_port_options. Changing a separate PortOptions object therefore has no effect
// until it is handed to one of these setters. While unset it reads false, which leaves the filter
// off.
class PortOptions
{
public:
    typedef PortOptions_PacketOutputType PacketOutputType;
    static constexpr PacketOutputType NONE = PortOptions_PacketOutputType_NONE;
    static constexpr PacketOutputType RAW = PortOptions_PacketOutputType_RAW;
    static bool PacketOutputType_IsValid(int value) { return PortOptions_PacketOutputType_IsValid(value); }

    KELVRA_WBAPI_SCALAR(PortOptions_PacketOutputType, packet_output_type, PortOptions_PacketOutputType_NONE)
    KELVRA_WBAPI_STRING(output_path, "")
    KELVRA_WBAPI_SCALAR(bool, stroke_filter, false)
    KELVRA_WBAPI_COMMON(PortOptions)
};

// The options travel inside the port, so Board::set_port replaces them too: a Port with only type
// and name filled in switches the stroke filter off. Board::set_port_options keeps type and name
// and replaces just the options.
class Port
{
public:
    typedef Port_Type Type;
    static constexpr Type USB = Port_Type_USB;
    static constexpr Type SERIAL = Port_Type_SERIAL;
    // Value 3, unlike PortOptions::NONE, which is 0; the class scope keeps the two names apart.
    static constexpr Type NONE = Port_Type_NONE;
    // Within this class the name hides the C library's FILE type.
    static constexpr Type FILE = Port_Type_FILE;
    static bool Type_IsValid(int value) { return Port_Type_IsValid(value); }

    KELVRA_WBAPI_SCALAR(Port_Type, type, Port_Type_USB)
    KELVRA_WBAPI_STRING(name, "")
    KELVRA_WBAPI_MESSAGE(PortOptions, options)
    KELVRA_WBAPI_COMMON(Port)
};

// oem_name() gives UNKNOWN in three cases: the whole message is absent, it is present with no name
// set, or UNKNOWN was set on purpose. has_oem_info() and has_oem_name() separate them.
class OemInfo
{
public:
    typedef OemInfo_OemName OemName;
    static constexpr OemName UNKNOWN = OemInfo_OemName_UNKNOWN;
    static constexpr OemName KELVRA = OemInfo_OemName_KELVRA;
    static bool OemName_IsValid(int value) { return OemInfo_OemName_IsValid(value); }

    KELVRA_WBAPI_SCALAR(OemInfo_OemName, oem_name, OemInfo_OemName_UNKNOWN)
    KELVRA_WBAPI_COMMON(OemInfo)
};

// As there is a single location, the has-flag is what distinguishes a reported location from a
// missing one. BoardPoint carries one of these with each point.
class PodLocation
{
public:
    typedef PodLocation_Location Location;
    static constexpr Location TOP = PodLocation_Location_TOP;
    static bool Location_IsValid(int value) { return PodLocation_Location_IsValid(value); }

    KELVRA_WBAPI_SCALAR(PodLocation_Location, location, PodLocation_Location_TOP)
    KELVRA_WBAPI_COMMON(PodLocation)
};

// Filled through the pointer given to Board::GetHardwareInfo. Getters can be chained without
// checks, because each level is a real member even while unset: on an empty object
// port().options().stroke_filter() is simply false. The price is that a missing value looks like a
// default one unless the flags are read.
class HardwareInfo
{
    KELVRA_WBAPI_MESSAGE(Port, port)
    KELVRA_WBAPI_MESSAGE(PodLocation, pod_location)
    KELVRA_WBAPI_MESSAGE(OemInfo, oem_info)
    KELVRA_WBAPI_SCALAR(std::int32_t, info_code, 0)
    KELVRA_WBAPI_STRING(version, "")
    KELVRA_WBAPI_COMMON(HardwareInfo)
};

// Filled through the pointer given to Board::GetCalibrationPointGuiPosition. It is unrelated to
// Point and does not convert to it, having no pen. x and y have separate flags, so one can be set
// without the other.
class CalibrationPoint
{
    KELVRA_WBAPI_SCALAR(double, x, 0.0)
    KELVRA_WBAPI_SCALAR(double, y, 0.0)
    KELVRA_WBAPI_COMMON(CalibrationPoint)
};

#undef KELVRA_WBAPI_SCALAR
#undef KELVRA_WBAPI_STRING
#undef KELVRA_WBAPI_MESSAGE
#undef KELVRA_WBAPI_COMMON

} // namespace wbapi
} // namespace kelvra
