#pragma once

#include "tools/account-service/accountservice.h"

#include <QStringList>
#include <QTemporaryDir>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The reference account service on a free loopback port over a database in a temporary
// folder (or over the given --database, such as a PostgreSQL database of the tests' own),
// with the cheapest password hash and its log lines kept.
class TServiceRunner {
public:
    explicit TServiceRunner(const QString& minVersion = {}, const QString& database = {}) {
        TAccountServiceOptions opt;
        opt.dbPath = FDir.filePath(QStringLiteral("service.db"));
        if (!database.isEmpty()) {
            opt.database = database;
            opt.outbox = FDir.filePath(QStringLiteral("outbox"));
        }
        opt.minVersion = minVersion;
        opt.pwhash = TPwHashCost::Minimum();
        opt.log = [this](const QString& line) {
            std::lock_guard<std::mutex> g(FLogLock);
            FLog << line;
        };
        FService = std::make_unique<TAccountService>(opt);
        FStarted = FService->Start();
        if (!FStarted)
            FError = FService->LastError();
    }
    // The service goes first: it may still log while it stops.
    ~TServiceRunner() { FService.reset(); }
    TServiceRunner(const TServiceRunner&) = delete;
    TServiceRunner& operator=(const TServiceRunner&) = delete;

    bool Started() const { return FStarted; }
    // Why the service did not start.
    QString Error() const { return FError; }
    TAccountService& Service() { return *FService; }
    QString Url() const { return FService->BaseUrl(); }
    QStringList Log() {
        std::lock_guard<std::mutex> g(FLogLock);
        return FLog;
    }
    int Requests(const QString& act) {
        int n = 0;
        for (const QString& line : Log())
            if (line.contains(QStringLiteral(" act=") + act + QLatin1Char(' ')))
                ++n;
        return n;
    }
    QString Folder() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    std::unique_ptr<TAccountService> FService;
    bool FStarted = false;
    QString FError;
    std::mutex FLogLock;
    QStringList FLog;
};

// A loopback server that answers every request with one fixed body and status, and keeps
// the query of the last request.
class TCannedServer {
public:
    TCannedServer() {
        FServer.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> g(FLock);
            FLastAct = req.get_param_value("act");
            FLastP = req.get_param_value("p");
            FLastAgent = req.get_header_value("User-Agent");
            if (!FQueue.empty()) {
                FBody = FQueue.front();
                FQueue.erase(FQueue.begin());
            }
            res.status = FStatus;
            res.set_content(FBody, FContentType);
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
    }
    ~TCannedServer() {
        FServer.stop();
        FThread.join();
    }
    void Answer(const std::string& body, int status = 200,
                const std::string& type = "application/json") {
        std::lock_guard<std::mutex> g(FLock);
        FBody = body;
        FStatus = status;
        FContentType = type;
    }
    // Bodies for the next requests in turn; the last one then stays.
    void AnswerInTurn(std::vector<std::string> bodies) {
        std::lock_guard<std::mutex> g(FLock);
        FQueue = std::move(bodies);
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
    QString LastAct() {
        std::lock_guard<std::mutex> g(FLock);
        return QString::fromStdString(FLastAct);
    }
    QString LastP() {
        std::lock_guard<std::mutex> g(FLock);
        return QString::fromStdString(FLastP);
    }
    QString LastAgent() {
        std::lock_guard<std::mutex> g(FLock);
        return QString::fromStdString(FLastAgent);
    }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::mutex FLock;
    std::string FBody = "{}";
    int FStatus = 200;
    std::string FContentType = "application/json";
    std::vector<std::string> FQueue;
    std::string FLastAct, FLastP, FLastAgent;
};

// A loopback port where nothing listens.
inline int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd); // never listened: connecting is refused
    return ntohs(a.sin_port);
}
