#pragma once
#include <QString>

#include <optional>

class QObject;

// One queued request of the transport. Owned by the transport once queued,
// and by its callback once called.
struct Request
{
    using Callback = void (*)(Request *);

    Request(const QString &body, int id, std::optional<int> context = std::nullopt,
            Callback callback = nullptr, QObject *receiver = nullptr)
        : body(body), id(id), context(context), callback(callback), receiver(receiver)
    {
    }

    // The request text; after a successful send the reply text.
    QString body;
    // Request id used in diagnostics.
    int id = 0;
    // The local id of the page item the request is about, if any. An id,
    // not a pointer: the item may be gone when the reply arrives.
    std::optional<int> context;
    Callback callback = nullptr;
    // Where the callback hands its result to (lives on the GUI thread and
    // outlives the transport that runs the callback).
    QObject *receiver = nullptr;
    // Whether the send succeeded (status 200); the body is a reply text only then.
    bool succeeded = false;
};
