#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "engine/downloaders/DownloadLink.h"
#include "engine/downloaders/DownloadServerAddress.h"
#include "engine/net/HttpFetcher.h"

// A link ready to go to a server: its kind, the hash the server lists it under and, for an
// http .torrent link, the file as fetched.
struct PreparedLink {
    QString link;
    LinkKind kind = LinkKind::None;
    QString hash;
    QByteArray torrentFile;
};

// What became of one link: sent means the server lists it with the right hash.
struct SendOutcome {
    QString link;
    QString server;  // the server's name
    bool sent = false;
    QString reason;  // why not, when not sent
};

// One download server, spoken to on the network thread: adds links and confirms each in the
// server's own list by its hash, or reads the server's version. Every step is bounded by the
// time limit given; the password never goes into a reason. One class per server kind.
class DownloadServer : public QObject {
    Q_OBJECT
public:
    // A server of address's kind; fetcher and this object live on the network thread.
    static std::unique_ptr<DownloadServer> create(const DownloadServerAddress& address,
                                                  HttpFetcher* fetcher, int timeoutMs);
    ~DownloadServer() override;

    const DownloadServerAddress& address() const { return m_address; }
    // Logs in and reads the version: connectionTested.
    void testConnection();
    // Adds links and waits until the server lists them: linksSent, one outcome per link in
    // the order given. Called once per object.
    void send(const QList<PreparedLink>& links);

signals:
    void connectionTested(const QString& version, const QString& error);
    void linksSent(const QList<SendOutcome>& outcomes);

protected:
    using Step = std::function<void(const QString& error)>;
    using Answer = std::function<void(const FetchResult& result)>;

    DownloadServer(const DownloadServerAddress& address, HttpFetcher* fetcher, int timeoutMs);

    // Logs in when the server needs it; error names why not.
    virtual void open(Step done) { done({}); }
    virtual void readVersion(
        std::function<void(const QString& version, const QString& error)> done) = 0;
    // Adds the links; one error (empty when accepted) per link.
    virtual void add(const QList<PreparedLink>& links,
                     std::function<void(const QStringList& errors)> done) = 0;
    // The hashes (lower-case hex) of every download the server lists.
    virtual void list(
        std::function<void(const QSet<QString>& hashes, const QString& error)> done) = 0;
    // Ends whatever the server still has under way (the deadline has passed).
    virtual void abandon() {}

    // add for servers that take one link per request: each in turn.
    void addEach(const QList<PreparedLink>& links,
                 std::function<void(const PreparedLink& link, Step done)> addOne,
                 std::function<void(const QStringList& errors)> done);
    // An HTTP exchange with this server's bounds; cancelled when the deadline passes.
    void exchange(HttpExchange request, Answer done);
    // Why an exchange failed, in words: not reached, timed out, certificate, status.
    QString failureOf(const FetchResult& result) const;
    // The URL of path on this server.
    QString urlOf(const QString& path) const;
    int timeoutMs() const { return m_timeoutMs; }

private:
    void startDeadline();
    void poll();
    void finishSend();
    void onDeadline();

    DownloadServerAddress m_address;
    HttpFetcher* m_fetcher;
    int m_timeoutMs;
    QSet<int> m_transfers;
    QTimer m_deadline;
    QTimer m_pollTimer;
    enum class Stage { Idle, Testing, Opening, Adding, Listing, Done } m_stage = Stage::Idle;
    QList<PreparedLink> m_links;
    QList<SendOutcome> m_outcomes;
    QList<bool> m_pending;   // added, not yet seen in the list
    QString m_listError;     // the last listing's failure, for links never seen
    bool m_listing = false;  // a listing is under way
    int m_polls = 0;         // listings asked so far
};
