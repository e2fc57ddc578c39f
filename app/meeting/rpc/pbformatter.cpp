/*
 * Fills one reused protobuf message and turns it into base64 text. Simple requests are cleared,
 * filled and serialized in a single call. A stroke takes penDown, penDrag, penUp and penSerialize
 * in that order; a shape takes rect, line, image or text and then shapeSerialize, which adds the
 * ids and makes the text. Every request starts with clear(), so beginning one discards whatever
 * was unfinished. Nothing here locks, so the caller must keep a whole sequence to itself, as
 * Remoter does with m_lock.
 */
#include "pbformatter.h"

#include "base64.h"
#include "rpc.pb.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace rpc = com::kelvra::server::core::rpc;

namespace {

// Intermediate points added to the stroke under construction (GUI thread).
int g_strokePointCount = 0;

// The first call creates the canvas message inside the wrapper and later calls return the same
// one, so separate methods can add to one object.
rpc::CanvasObjectMessage *canvas(rpc::MessageWrapper &wrapper)
{
    return wrapper.mutable_canvas_object_message();
}

// Knows add (0) and change (2); with another value the message type stays unset.
void setShapeAction(rpc::CanvasObjectMessage *msg, int action)
{
    if (action == 0)
        msg->set_canvas_object_message_type(rpc::CanvasObjectMessage::kAdd);
    else if (action == 2)
        msg->set_canvas_object_message_type(rpc::CanvasObjectMessage::kChange);
}

} // namespace

PBFormatter::PBFormatter() : m_wrapper(std::make_unique<rpc::MessageWrapper>())
{
    // Ends the program if the linked protobuf library does not match the headers this was compiled
    // with.
    GOOGLE_PROTOBUF_VERIFY_VERSION;
}

PBFormatter::~PBFormatter() = default;

// The session, client and document ids are members outside the message, so they survive and go
// into the next request.
void PBFormatter::clear()
{
    m_wrapper->Clear();
    m_request.clear();
}

// Base64 is needed because the serialized bytes may contain NUL, and Remoter passes the text on as
// a C string, which would end there.
void PBFormatter::serialize()
{
    const size_t n = m_wrapper->ByteSizeLong();
    std::vector<unsigned char> buffer(n);
    m_wrapper->SerializeToArray(buffer.data(), int(n));
    m_request = encodeBase64(buffer.data(), n);
}

std::string PBFormatter::coordinateText(double value)
{
    // Room for the longest fixed text of a double (309 digits, sign, ".0").
    char text[330];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    if (result.ec != std::errc())
        return std::string();
    // std::to_chars writes no closing NUL, so the end comes from result.ptr.
    return std::string(text, result.ptr);
}

// Carries no session id, as the reply to this request is what supplies it. The text arguments must
// not be null.
void PBFormatter::login(const char *api, const char *info, const char *user, const char *password,
                        const char *pwh, const char *duuid)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kLoginMessage);
    rpc::LoginMessage *msg = m_wrapper->mutable_login_message();
    msg->set_user(user);
    msg->set_password(password);
    msg->set_pwh(pwh);
    msg->set_api(api);
    char version[32];
    // The longest int has 11 characters, so with the blank, the brackets and the closing NUL at
    // most 15 of the 32 are used.
    std::snprintf(version, sizeof version, " [%d]", int(rpc::ProtocolBufferVersion::kValue));
    msg->set_info(std::string(info) + version);
    msg->set_duuid(duuid);
    serialize();
}

void PBFormatter::logout()
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kLogoutMessage);
    m_wrapper->set_session_id(m_sessionId.c_str());
    serialize();
}

// Sends a name and no document id: the server assigns the id, and Remoter stores it from the
// reply.
void PBFormatter::createDocument(const char *name)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kDocumentMessage);
    m_wrapper->set_session_id(m_sessionId.c_str());
    rpc::DocumentMessage *msg = m_wrapper->mutable_document_message();
    msg->set_client_id(m_clientId.c_str());
    msg->set_name(name);
    msg->set_document_message_type(rpc::DocumentMessage::kAdd);
    serialize();
}

// The common body of the requests on the current document, which differ only in their type. The
// int is cast to the enum unchecked, so pass DocumentMessageType values only.
void PBFormatter::documentRequest(int documentMessageType)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kDocumentMessage);
    m_wrapper->set_session_id(m_sessionId.c_str());
    rpc::DocumentMessage *msg = m_wrapper->mutable_document_message();
    msg->set_client_id(m_clientId.c_str());
    msg->set_document_id(m_documentId.c_str());
    msg->set_document_message_type(rpc::DocumentMessage::DocumentMessageType(documentMessageType));
    serialize();
}

void PBFormatter::shareDocument()
{
    documentRequest(rpc::DocumentMessage::kShare);
}

void PBFormatter::unshareDocument()
{
    documentRequest(rpc::DocumentMessage::kUnshare);
}

void PBFormatter::deleteDocument()
{
    documentRequest(rpc::DocumentMessage::kDelete);
}

void PBFormatter::setParticipantAnnotation(bool on)
{
    // On and off are two message types, not one type with a flag; page sync works the same way.
    documentRequest(on ? rpc::DocumentMessage::kParticipantAnnotation
                       : rpc::DocumentMessage::kNoParticipantAnnotation);
}

void PBFormatter::setParticipantPageSync(bool on)
{
    documentRequest(on ? rpc::DocumentMessage::kPageSync : rpc::DocumentMessage::kNoPageSync);
}

void PBFormatter::page(int action, const std::string &pageId, int pageIndex, int, int width, int height)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kPageMessage);
    m_wrapper->set_session_id(m_sessionId.c_str());
    rpc::PageMessage *msg = m_wrapper->mutable_page_message();
    msg->set_client_id(m_clientId.c_str());
    msg->set_document_id(m_documentId.c_str());
    switch (action) {
    // A new page has no id yet, so its index and size are sent instead; the server's reply brings
    // the id.
    case 0:
        msg->set_page_message_type(rpc::PageMessage::kAdd);
        msg->set_page_idx(pageIndex);
        msg->set_width(width);
        msg->set_height(height);
        break;
    case 1:
        msg->set_page_message_type(rpc::PageMessage::kDelete);
        msg->set_page_id(pageId.c_str());
        break;
    case 2:
        msg->set_page_message_type(rpc::PageMessage::kMove);
        msg->set_page_id(pageId.c_str());
        break;
    case 3:
        msg->set_page_message_type(rpc::PageMessage::kSetCurrent);
        msg->set_page_id(pageId.c_str());
        break;
    default:
        msg->set_page_id(pageId.c_str());
        break;
    }
    serialize();
}

void PBFormatter::isDataPending(long long lastSyncTime)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kPullChangesMessage);
    m_wrapper->set_session_id(m_sessionId.c_str());
    rpc::PullChangesMessage *msg = m_wrapper->mutable_pull_changes_message();
    msg->set_last_sync_time(lastSyncTime);
    msg->set_document_id(m_documentId.c_str());
    serialize();
}

// Complete in one call, with no shapeSerialize() after it. The object is named by the server's
// uuid, not by a local id.
void PBFormatter::deleteObject(const char *uuid, const char *pageId)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kCanvasObjectMessage);
    m_wrapper->set_session_id(m_sessionId.c_str());
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    msg->set_client_id(m_clientId.c_str());
    msg->set_document_id(m_documentId.c_str());
    msg->set_page_id(pageId);
    msg->set_uuid(uuid);
    msg->set_canvas_object_message_type(rpc::CanvasObjectMessage::kDelete);
    serialize();
}

// Points form one flat list of texts, x before y, so three points make six entries. Both must be
// added together, or every later pair shifts.
void PBFormatter::appendPoint(double x, double y)
{
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    msg->add_pts(coordinateText(x));
    msg->add_pts(coordinateText(y));
}

// Must come first in a stroke, as it clears the message. The type and the ids are still absent and
// are added by penSerialize().
void PBFormatter::penDown(double x, double y, const char *color, double z, int thickness)
{
    clear();
    // Reset here too, because a stroke given up before penUp() would leave its count behind and
    // shorten the next one.
    g_strokePointCount = 0;
    appendPoint(x, y);
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    if (color)
        msg->set_color(color);
    msg->set_z(z);
    msg->set_thickness(thickness);
}

void PBFormatter::penDrag(double x, double y)
{
    // Further inner points are dropped silently. The first and last points are not counted, so a
    // long stroke still ends where the pen was lifted and holds at most maxStrokeDragPoints + 2
    // points.
    if (g_strokePointCount >= maxStrokeDragPoints)
        return;
    appendPoint(x, y);
    ++g_strokePointCount;
}

void PBFormatter::penUp(double x, double y)
{
    appendPoint(x, y);
    g_strokePointCount = 0;
}

// Completes the points gathered since penDown() and must run before the next clear(). Mode 0 is a
// stroke, any other mode a highlighter; isNew alone decides between add and change, whatever the
// uuid.
std::string PBFormatter::penSerialize(int mode, const char *uuid, int preUuid, const char *pageId, bool isNew)
{
    m_wrapper->set_type(rpc::MessageWrapper::kCanvasObjectMessage);
    m_wrapper->set_session_id(m_sessionId.c_str());
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    msg->set_canvas_object_message_type(isNew ? rpc::CanvasObjectMessage::kAdd
                                              : rpc::CanvasObjectMessage::kChange);
    msg->set_canvas_object_type(mode == 0 ? rpc::CanvasObjectMessage::kStroke
                                          : rpc::CanvasObjectMessage::kHighlighter);
    msg->set_client_id(m_clientId.c_str());
    msg->set_document_id(m_documentId.c_str());
    msg->set_page_id(pageId);
    msg->set_uuid(uuid);
    msg->set_pre_uuid(preUuid);
    serialize();
    return m_request;
}

void PBFormatter::rect(int action, int type, double x, double y, int width, int height, const char *color,
                       double z, double rotation, int thickness)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kCanvasObjectMessage);
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    setShapeAction(msg, action);
    // Accepts the shapes as a range, so it relies on their enum values lying between kRect and
    // kShadedEllipse. A type outside leaves the object type unset.
    if (type >= rpc::CanvasObjectMessage::kRect && type <= rpc::CanvasObjectMessage::kShadedEllipse)
        msg->set_canvas_object_type(rpc::CanvasObjectMessage::CanvasObjectType(type));
    // Position and size are numbers in their own fields, each pair in fixed order: x, y and width,
    // height. Strokes and lines use the text list of points instead.
    msg->add_location(x);
    msg->add_location(y);
    msg->add_size(width);
    msg->add_size(height);
    msg->set_thickness(thickness);
    msg->set_z(z);
    if (rotation != 0.0)
        msg->set_rotation(rotation);
    if (color)
        msg->set_color(color);
}

void PBFormatter::line(int action, int type, double x1, double y1, double x2, double y2, const char *color,
                       double z, int thickness)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kCanvasObjectMessage);
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    setShapeAction(msg, action);
    // The three line kinds are tested one by one, so a new kind must be added here or its type
    // stays unset.
    if (type == rpc::CanvasObjectMessage::kLine || type == rpc::CanvasObjectMessage::kArrowTo
        || type == rpc::CanvasObjectMessage::kArrowBoth)
        msg->set_canvas_object_type(rpc::CanvasObjectMessage::CanvasObjectType(type));
    // Adds to the same message as msg. A line from (1, 2) to (3.5, 4) becomes "1.0", "2.0", "3.5",
    // "4.0".
    appendPoint(x1, y1);
    appendPoint(x2, y2);
    msg->set_z(z);
    msg->set_thickness(thickness);
    if (color)
        msg->set_color(color);
}

void PBFormatter::image(double x, double y, int width, int height, double z, double rotation, double scale,
                        const std::string &imageBytes, const char *imageType, bool isNew)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kCanvasObjectMessage);
    m_wrapper->set_session_id(m_sessionId.c_str());
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    msg->set_canvas_object_message_type(isNew ? rpc::CanvasObjectMessage::kAdd
                                              : rpc::CanvasObjectMessage::kChange);
    msg->set_canvas_object_type(rpc::CanvasObjectMessage::kImage);
    msg->add_location(x);
    msg->add_location(y);
    msg->add_size(width);
    msg->add_size(height);
    msg->set_z(z);
    msg->set_rotation(rotation);
    msg->set_scale(scale);
    // A change sends only position, size, rotation and scale, which spares sending the picture
    // again on each move. imageType is read only for a new image, and must not be null then.
    if (isNew) {
        msg->set_byte_array(imageBytes);
        msg->set_image_type(imageType);
    }
}

void PBFormatter::text(int action, const char *html, double x, double y, int width, int height,
                       const char *color, const char *borderColor, double z)
{
    clear();
    m_wrapper->set_type(rpc::MessageWrapper::kCanvasObjectMessage);
    setAction(action);
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    msg->set_canvas_object_type(rpc::CanvasObjectMessage::kText);
    msg->add_location(x);
    msg->add_location(y);
    msg->add_size(width);
    msg->add_size(height);
    msg->set_z(z);
    // The setters need a real C string, so a null argument leaves its field unset; the same goes
    // for both colours.
    if (html)
        msg->set_html(html);
    if (color)
        msg->set_color(color);
    if (borderColor)
        msg->set_border_color(borderColor);
}

// Unlike setShapeAction() it also maps 1 to delete. Other values leave the type unset.
void PBFormatter::setAction(int action)
{
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    if (action == 0)
        msg->set_canvas_object_message_type(rpc::CanvasObjectMessage::kAdd);
    else if (action == 1)
        msg->set_canvas_object_message_type(rpc::CanvasObjectMessage::kDelete);
    else if (action == 2)
        msg->set_canvas_object_message_type(rpc::CanvasObjectMessage::kChange);
}

// The last step for rect, line, image and text: it adds to the message they began, so no clear()
// may come between. The uuid is empty for an item the server has not named yet; preUuid is sent
// beside it in either case.
std::string PBFormatter::shapeSerialize(const char *uuid, int preUuid, const char *pageId)
{
    m_wrapper->set_session_id(m_sessionId.c_str());
    rpc::CanvasObjectMessage *msg = canvas(*m_wrapper);
    msg->set_client_id(m_clientId.c_str());
    msg->set_document_id(m_documentId.c_str());
    msg->set_page_id(pageId);
    msg->set_uuid(uuid);
    msg->set_pre_uuid(preUuid);
    serialize();
    return m_request;
}
