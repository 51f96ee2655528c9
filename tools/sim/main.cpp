// trovex-sim: the simulated marketplace and messenger, served over HTTP.
#include "core/apppath.h"
#include "tools/hostile/hostile.h"
#include "tools/sim/simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>

namespace {

// One row ties a fault to its command-line option. main() walks the rows twice: first to register
// the options, then to store each parsed value under the fault's enum value.
struct TFaultOption {
    Sim::TFault fault;
    const char* name;
    const char* help;
};

// Row order is free, because settings are stored by enum value and not by position here. A fault
// without a row cannot be set from the command line, and TFault::Count must never get one, since
// it would index one past the end of TServerOptions::faults.
const TFaultOption kFaults[] = {
    {Sim::TFault::Http500, "fault-500", "Answer HTTP 500."},
    {Sim::TFault::Drop, "fault-drop", "Close the connection half-way through the body."},
    {Sim::TFault::Slow, "fault-slow", "Wait --slow-ms before answering."},
    {Sim::TFault::Truncate, "fault-truncate",
     "Send a complete answer holding only the first half of the page."},
    {Sim::TFault::NoCounter, "fault-no-counter", "Shop search page without the page counter."},
    {Sim::TFault::NoMarker, "fault-no-marker",
     "Shop search page without the table-loop comments; rating list without TB.rateList."},
    {Sim::TFault::BadJson, "fault-bad-json", "Rating list whose script value does not parse."},
    {Sim::TFault::StatusShort, "fault-status-short",
     "Status answer with one piece fewer than accounts."},
};

} // namespace

// Returns 1 when an option is refused or the address cannot be bound, and 0 after SIGINT or
// SIGTERM. The server answers on its own thread, so this one only sets things up, sleeps until a
// signal comes and then tears down.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trovex-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TROVEX_VERSION));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "The simulated marketplace and messenger for Trovex. Point [web] proxy at it.\n"
        "Fault SPEC: an integer N strikes the first N eligible requests; a decimal such as 0.25\n"
        "strikes that share of requests (drawn from the seed). See tools/sim/README.md."));
    p.addHelpOption();
    p.addVersionOption();
    // An entry with a value name takes a value; "log" has none and is a plain flag. A fourth
    // string is the default that value() returns when the option is absent, and each option read
    // through number() needs one, or leaving it out would be refused as not a number.
    p.addOptions({
        {QStringLiteral("port"),
         QStringLiteral("Port to listen on; 0 picks a free one. The port is printed "
                        "as the first line of standard output."),
         QStringLiteral("N"), QStringLiteral("18630")},
        {QStringLiteral("address"), QStringLiteral("Address to listen on."), QStringLiteral("ADDR"),
         QStringLiteral("127.0.0.1")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the generated data."), QStringLiteral("N"),
         QStringLiteral("1")},
        {QStringLiteral("shops"), QStringLiteral("Number of shops."), QStringLiteral("N"),
         QStringLiteral("200")},
        {QStringLiteral("buyers"), QStringLiteral("Number of buyers."), QStringLiteral("N"),
         QStringLiteral("1000")},
        {QStringLiteral("online-percent"), QStringLiteral("Share of accounts online, 0-100."),
         QStringLiteral("N"), QStringLiteral("30")},
        {QStringLiteral("watershed"), QStringLiteral("Watershed reported by rating lists."),
         QStringLiteral("N"), QStringLiteral("100")},
        {QStringLiteral("categories"), QStringLiteral("Category file (ADO XML recordset)."),
         QStringLiteral("FILE")},
        {QStringLiteral("slow-ms"), QStringLiteral("Delay of --fault-slow, in ms."),
         QStringLiteral("MS"), QStringLiteral("2000")},
        {QStringLiteral("fault-host"),
         QStringLiteral(
             "Let the transport faults (500, drop, slow, truncate) strike only hosts containing "
             "TEXT."),
         QStringLiteral("TEXT")},
        {QStringLiteral("log"), QStringLiteral("Log one line per request to standard error.")},
        {QStringLiteral("hostile"),
         QStringLiteral(
             "Answer the requests to --hostile-host (and --hostile-path) with a "
             "hostile answer: slow-drip, endless-body, redirect-loop, "
             "redirect-scheme, redirect-loopback, redirect-private, "
             "truncated-chunks, short-body, stuck-counter, endless-pages, shrinking-list, "
             "behind-ratings, endless-ratings, many-ratings, deep-list, gzip-body, "
             "not-a-page."),
         QStringLiteral("FAULT")},
        {QStringLiteral("hostile-host"), QStringLiteral("Host of the hostile answers."),
         QStringLiteral("HOST")},
        {QStringLiteral("hostile-path"),
         QStringLiteral("Path of the hostile answers (default: any)."), QStringLiteral("PATH")},
    });
    // These must be registered before process(), which ends the program on an option it does not
    // know.
    for (const TFaultOption& f : kFaults)
        p.addOption(
            {QString::fromLatin1(f.name), QString::fromLatin1(f.help), QStringLiteral("SPEC")});
    p.process(app);

    // Reads an option as a whole decimal number within lo..hi, both included. Text such as "1.5"
    // or a value too big for int clears ok and is refused like one out of range. It exits on the
    // spot, so it is only called before the server starts.
    auto number = [&p](const char* name, int lo, int hi) {
        bool ok = false;
        const int v = p.value(QString::fromLatin1(name)).toInt(&ok);
        if (!ok || v < lo || v > hi) {
            std::fprintf(stderr, "trovex-sim: --%s must be a number from %d to %d\n", name, lo, hi);
            std::exit(1);
        }
        return v;
    };
    Sim::TServerOptions o;
    // The upper limit is the largest int and the lower one is 0, so the cast to unsigned keeps the
    // value.
    o.data.seed = static_cast<uint32_t>(number("seed", 0, 2147483647));
    o.data.shops = number("shops", 0, 1000000);
    // At least one buyer is required, though zero shops are accepted: a rating names its buyer by
    // index into the buyer list.
    o.data.buyers = number("buyers", 1, 10000000);
    o.data.onlinePercent = number("online-percent", 0, 100);
    o.watershed = number("watershed", 0, 2147483647);
    o.slowMs = number("slow-ms", 0, 600000);
    o.log = p.isSet(QStringLiteral("log"));
    o.faultHost = p.value(QStringLiteral("fault-host"));
    if (p.isSet(QStringLiteral("categories"))) {
        o.data.categoryFile = p.value(QStringLiteral("categories"));
    } else {
        // TROVEX_SHARE, else the installed share folder, else the build tree's.
        o.data.categoryFile = AppPath::ShareDir() + QStringLiteral("xml/goodlist.xml");
    }
    for (const TFaultOption& f : kFaults) {
        const QString name = QString::fromLatin1(f.name);
        // A fault not asked for keeps its default count 0 and rate 0.
        if (!p.isSet(name))
            continue;
        if (!Sim::TFaultSpec::Parse(p.value(name), o.faults[static_cast<int>(f.fault)])) {
            std::fprintf(stderr, "trovex-sim: --%s takes a count (3) or a rate (0.25)\n", f.name);
            return 1;
        }
    }
    const int port = number("port", 0, 65535);

    // Signals are taken by sigwait below, not by the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask has to be set before start(), because a new thread inherits it from its creator.
    // With the signals unblocked in a server thread, SIGTERM could end the process there without
    // the teardown below. One that arrives before sigwait stays pending and is picked up then.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Sim::TSimServer server(o);
    if (!server.start(port, p.value(QStringLiteral("address")).toStdString())) {
        std::fprintf(stderr, "trovex-sim: cannot listen on %s:%d: %s\n",
                     p.value(QStringLiteral("address")).toUtf8().constData(), port,
                     server.lastError().c_str());
        return 1;
    }
    // Declared after the server, which it refers to, so an early return destroys it first.
    std::unique_ptr<Hostile::THostileHook> hostile;
    if (p.isSet(QStringLiteral("hostile"))) {
        Hostile::TOptions h;
        if (!Hostile::ParseFault(p.value(QStringLiteral("hostile")).toStdString(), h.fault) ||
            !p.isSet(QStringLiteral("hostile-host"))) {
            std::fprintf(stderr, "trovex-sim: --hostile takes a fault name (see --help) and "
                                 "needs --hostile-host\n");
            return 1;
        }
        // Host names are compared without regard to case, hence the lower-casing; the path keeps
        // its case and stays empty when not given, which means any path.
        h.host = p.value(QStringLiteral("hostile-host")).toLower().toStdString();
        h.path = p.value(QStringLiteral("hostile-path")).toStdString();
        hostile = std::make_unique<Hostile::THostileHook>(server, h);
    }
    // Printed only once the hook is in place, so a client that waits for this line meets the
    // hostile answers from its first request. With --port 0 this is the port actually bound.
    std::printf("%d\n", server.port());
    // Output to a pipe is buffered, so without the flush a waiting parent would not see the port
    // while this thread sleeps in sigwait.
    std::fflush(stdout);
    std::fprintf(stderr, "trovex-sim: %lld shops, %lld buyers, serving on %s:%d\n",
                 static_cast<long long>(server.market().Shops().size()),
                 static_cast<long long>(server.market().Buyers().size()),
                 p.value(QStringLiteral("address")).toLocal8Bit().constData(), server.port());
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // Endless answers such as slow-drip run until the hook goes, so it is removed before the
    // server is stopped.
    hostile.reset();
    server.stop();
    return 0;
}
