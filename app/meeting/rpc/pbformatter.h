#pragma once
#include <memory>
#include <string>

namespace com::kelvra::server::core::rpc {
class MessageWrapper;
}

// Builds the body of every meeting request: fills one MessageWrapper,
// serialises it and keeps the base64 text (the request text) until the
// request layer copies it and clears the formatter. Not thread-safe: the
// request layer makes every use exclusive.
class PBFormatter
{
public:
    PBFormatter();
    ~PBFormatter();
    PBFormatter(const PBFormatter &) = delete;
    PBFormatter &operator=(const PBFormatter &) = delete;

    void clear();
    std::string getBuffer() const { return m_request; }
    void serialize();

    void login(const char *api, const char *info, const char *user, const char *password, const char *pwh,
               const char *duuid);
    void logout();
    void createDocument(const char *name);
    void shareDocument();
    void unshareDocument();
    void deleteDocument();
    void setParticipantAnnotation(bool on);
    void setParticipantPageSync(bool on);
    void page(int action, const std::string &pageId, int pageIndex, int unused, int width, int height);
    void isDataPending(long long lastSyncTime);
    void deleteObject(const char *uuid, const char *pageId);

    // Strokes: penDown, penDrag per intermediate point, penUp, penSerialize.
    void penDown(double x, double y, const char *color, double z, int thickness);
    void penDrag(double x, double y);
    void penUp(double x, double y);
    std::string penSerialize(int mode, const char *uuid, int preUuid, const char *pageId, bool isNew);

    // Shapes: one builder, then shapeSerialize.
    void rect(int action, int type, double x, double y, int width, int height, const char *color, double z,
              double rotation, int thickness);
    void line(int action, int type, double x1, double y1, double x2, double y2, const char *color, double z,
              int thickness);
    void image(double x, double y, int width, int height, double z, double rotation, double scale,
               const std::string &imageBytes, const char *imageType, bool isNew);
    void text(int action, const char *html, double x, double y, int width, int height, const char *color,
              const char *borderColor, double z);
    void setAction(int action);
    std::string shapeSerialize(const char *uuid, int preUuid, const char *pageId);

    // The identifiers the request layer received from the server.
    void setSessionId(const std::string &id) { m_sessionId = id; }
    void setClientId(const std::string &id) { m_clientId = id; }
    void setDocumentId(const std::string &id) { m_documentId = id; }
    const std::string &sessionId() const { return m_sessionId; }
    const std::string &clientId() const { return m_clientId; }
    const std::string &documentId() const { return m_documentId; }

    // Most intermediate points one stroke request carries.
    static constexpr int maxStrokeDragPoints = 4000;

    // The "%.1f" text of a coordinate, with a full stop whatever the locale.
    static std::string coordinateText(double value);

private:
    void documentRequest(int documentMessageType);
    void appendPoint(double x, double y);

    std::string m_request;
    std::unique_ptr<com::kelvra::server::core::rpc::MessageWrapper> m_wrapper;
    std::string m_sessionId;
    std::string m_clientId;
    std::string m_documentId;
};
