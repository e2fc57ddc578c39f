/*
 * Decides between hiding and starting the keyboard from one blocking property read on the session
 * bus. A missing bus, an error reply and a timeout all count as not visible, so each of them leads
 * to starting the program.
 */
#include "onscreenkeyboard.h"

#include <processlauncher.h>
#include <seam.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

OnScreenKeyboard &OnScreenKeyboard::instance()
{
    return seams::current<OnScreenKeyboard, OnboardKeyboard>();
}

namespace {

// True when onboard answers and reports its keyboard visible.
bool onboardVisible(QDBusConnection &bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(OnboardKeyboard::kService), QLatin1String(OnboardKeyboard::kPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(OnboardKeyboard::kInterface) << QStringLiteral("Visible");
    const QDBusMessage reply = bus.call(get, QDBus::Block, OnboardKeyboard::kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get returns its value wrapped in a variant, which arrives as QDBusVariant and
    // must be unwrapped before it can be read as a bool.
    const QVariant v = reply.arguments().constFirst();
    if (v.canConvert<QDBusVariant>())
        return v.value<QDBusVariant>().variant().toBool();
    return v.toBool();
}

} // namespace

void OnboardKeyboard::toggle()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && onboardVisible(bus)) {
        QDBusMessage hide = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                           QLatin1String(kInterface), QStringLiteral("Hide"));
        // The reply is ignored. Together with the visibility query, toggle can block for about
        // twice kBusTimeoutMs.
        bus.call(hide, QDBus::Block, kBusTimeoutMs);
        return;
    }
    ProcessLauncher::instance().startDetached(QLatin1String(kProgram), {}, QString(), nullptr);
}
