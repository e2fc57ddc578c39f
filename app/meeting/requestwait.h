#pragma once

// A synchronous meeting request made on the GUI thread keeps that thread's
// events flowing while it waits: painting, timers and input. Whatever
// started the request is still on the stack meanwhile, so remote changes and
// page commands must not run then; this tells them.
class RequestWait
{
public:
    // Counts only when made on the GUI thread.
    RequestWait();
    ~RequestWait();
    RequestWait(const RequestWait &) = delete;
    RequestWait &operator=(const RequestWait &) = delete;

    // Whether a request waits on the GUI thread now.
    static bool active();

private:
    bool m_counted;
};
