// meeting_test_server [--tls none|trusted|untrusted|otherhost] [--certs DIR]
//                     [--port N] [--hold MS] [--relay] [--delay TYPE:MS]
// Runs the loopback meeting server until stdin closes; prints "port N" once
// it listens. With --relay it keeps every client in one meeting and prints
// each request as it arrives: "request TYPE KIND SESSION" (KIND: the
// document, page or object message's own type, else -1). With TLS it makes its certificates in DIR (ca.crt is the CA the
// client has to trust).
#include "meetingserver.h"

#include "rpc/rpc.pb.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *name, const QString &fallback) {
        const int i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const QString tlsText = option("--tls", QStringLiteral("none"));
    LoopbackMeetingServer::Tls tls = LoopbackMeetingServer::Tls::None;
    if (tlsText == QLatin1String("trusted"))
        tls = LoopbackMeetingServer::Tls::Trusted;
    else if (tlsText == QLatin1String("untrusted"))
        tls = LoopbackMeetingServer::Tls::Untrusted;
    else if (tlsText == QLatin1String("otherhost"))
        tls = LoopbackMeetingServer::Tls::OtherHost;
    else if (tlsText != QLatin1String("none")) {
        std::fprintf(stderr, "unknown --tls value\n");
        return 2;
    }

    TestCertificates certificates;
    if (tls != LoopbackMeetingServer::Tls::None) {
        QString error;
        if (!certificates.create(option("--certs", QStringLiteral("certs")), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    LoopbackMeetingServer server(tls, &certificates);
    const bool relay = args.contains(QStringLiteral("--relay"));
    server.setRelay(relay);
    if (!server.start(quint16(option("--port", QStringLiteral("0")).toUInt()))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    server.setPullHoldMs(option("--hold", QStringLiteral("300")).toInt());
    // Answers of one request type (a MessageWrapper type number) come late.
    const QStringList delay = option("--delay", QString()).split(QLatin1Char(':'));
    if (delay.size() == 2)
        server.setAnswerDelayMs(delay.at(0).toInt(), delay.at(1).toInt());
    std::printf("port %d\n", int(server.port()));
    std::fflush(stdout);

    // The record, for a parent that cannot look into this process.
    QTimer reporter;
    int reported = 0;
    QObject::connect(&reporter, &QTimer::timeout, &app, [&] {
        namespace rpc = com::kelvra::server::core::rpc;
        const QList<LoopbackMeetingServer::Recorded> requests = server.requests();
        for (; reported < requests.size(); ++reported) {
            const LoopbackMeetingServer::Recorded &r = requests.at(reported);
            if (!r.parsed) {
                std::printf("request 0 -1 -\n");
                continue;
            }
            const rpc::MessageWrapper &m = *r.message;
            int kind = -1;
            if (m.has_document_message())
                kind = m.document_message().document_message_type();
            else if (m.has_page_message())
                kind = m.page_message().page_message_type();
            else if (m.has_canvas_object_message())
                kind = m.canvas_object_message().canvas_object_message_type();
            std::printf("request %d %d %s\n", int(m.type()), kind,
                        m.session_id().empty() ? "-" : m.session_id().c_str());
        }
        std::fflush(stdout);
    });
    if (relay)
        reporter.start(20);

    // Ends when the parent closes our stdin (or goes away).
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
