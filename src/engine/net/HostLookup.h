#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// What looking up one host name gave: its first IPv4 address as dotted text, or why there is
// none.
struct HostAddress {
    QString address;
    QString error;
};

// Host names looked up by the system's resolver, on the event loop of this object's thread.
// One batch at a time; cancel() or the object's end abandons it without a call.
class HostLookup : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QHash<QString, HostAddress>& found)>;

    explicit HostLookup(QObject* parent = nullptr);
    ~HostLookup() override;

    // Looks up every name at once; done gets them all once each has answered, or after
    // timeoutMs, when a name not answered yet fails with "timed out". Always called on a later
    // turn of the loop, also for no names.
    void lookUp(const QStringList& names, int timeoutMs, Done done);
    void cancel();

private:
    void finish();

    QHash<QString, HostAddress> m_found;
    QHash<int, QString> m_pending;  // lookup id -> name
    QTimer m_deadline;
    Done m_done;
};
