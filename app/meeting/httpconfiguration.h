#pragma once
#include <QString>

// Where the meeting server is and how it is reached, kept in group "Server"
// of a named per-user settings file ("ServerSettings").
class HttpConfiguration
{
public:
    HttpConfiguration();

    // Fills the configuration from the named file; the defaults are written
    // at the first run (no stored version, or one below 1).
    void parseConfiguration(const QString &fileName, const QString &defaultServer, const QString &defaultPort,
                            const QString &defaultProtocol, const QString &defaultOpenUrl);
    // Writes server, port, protocol and url; leaves this object and the other
    // keys alone.
    static void postConfiguration(const QString &fileName, const QString &server, const QString &port,
                                  const QString &protocol, const QString &url);

    // Records that the user allows signing in over plain HTTP to the server
    // and port now stored in the file. Void once either changes.
    static void confirmPlainHttp(const QString &fileName);

    // TLS when the protocol is "https" or the port is one of the HTTPS ports.
    bool usesTls() const;

    int version = 0;
    QString server;
    int port = 0;
    QString protocol;
    QString url;
    QString openurl;
    QString duuid;
    int heartbeat = 60000;
    // The user confirmed plain HTTP for exactly this server and port.
    bool plainHttpConfirmed = false;
};
