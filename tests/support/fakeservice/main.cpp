// quimo-fake-service: the local stand-in for the hosted service, for trying
// the application by hand. Reads an optional scenario file (JSON), listens on
// 127.0.0.1 and prints what the application needs to reach it.

#include "FakeHostedService.h"

#include "core/Json.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace quimo;

namespace {

int quitPipe[2] = {-1, -1};

void requestQuit(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

// Ctrl+C and kill end the event loop instead of the process, so that the
// service's destructor removes its temporary certificate folder.
void quitOnTermination()
{
    if (::pipe(quitPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quimo-fake-service"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local stand-in for Quimo's hosted service."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("scenario"),
                                 QStringLiteral("JSON file: {\"credential\", \"devicePublicKey\", \"endpoints\": "
                                                "{path: [reply, ...]}, \"speech\": {...}}"),
                                 QStringLiteral("[scenario]"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    QCommandLineOption recordOption(QStringLiteral("record"),
                                    QStringLiteral("Append every request to this file, one JSON object a line: method, "
                                                   "path, signed, signatureValid, body."),
                                    QStringLiteral("file"));
    parser.addOption(recordOption);
    QCommandLineOption keyOption(QStringLiteral("device-key"),
                                 QStringLiteral("The device's public key (quimo --print-device-key), in place of the "
                                                "scenario's \"devicePublicKey\"."),
                                 QStringLiteral("base64"));
    parser.addOption(keyOption);
    parser.process(app);
    quitOnTermination();

    test::FakeHostedService::Options options;
    options.port = quint16(parser.value(portOption).toUInt());
    test::FakeHostedService service(options);
    if (!service.isListening()) {
        std::fprintf(stderr, "quimo-fake-service: cannot listen on 127.0.0.1:%u\n", unsigned(options.port));
        return 1;
    }

    QString credential;
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        QFile file(positional.first());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "quimo-fake-service: cannot read %s\n", qPrintable(positional.first()));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        const json scenario = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        QString error;
        if (scenario.is_discarded() || !service.loadScenario(scenario, &error)) {
            std::fprintf(stderr, "quimo-fake-service: bad scenario: %s\n",
                         qPrintable(error.isEmpty() ? QStringLiteral("not JSON") : error));
            return 1;
        }
        credential = QString::fromStdString(scenario.value("credential", ""));
    }
    // A scenario kept in a file cannot know the key of the device that tries it.
    if (parser.isSet(keyOption))
        service.registerDevice(parser.value(keyOption), credential);

    // Opened before the address is printed, so that whoever reads the address
    // can rely on the record.
    QFile record(parser.value(recordOption));
    if (parser.isSet(recordOption) && !record.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "quimo-fake-service: cannot write %s\n", qPrintable(record.fileName()));
        return 1;
    }

    std::printf("address: %s\nca-file: %s\npin: %s\n\n", qPrintable(service.baseUrl()), qPrintable(service.caFile()),
                qPrintable(service.leafPin()));
    std::printf("Start Quimo with:\n  QUIMO_SERVICE_URL=%s QUIMO_SERVICE_PINS=%s QUIMO_SERVICE_CA_FILE=%s quimo\n",
                qPrintable(service.baseUrl()), qPrintable(service.leafPin()), qPrintable(service.caFile()));
    std::fflush(stdout);

    QObject::connect(&service, &test::FakeHostedService::requestRecorded, [&record](const test::RecordedRequest &request) {
        if (record.isOpen()) {
            const json line = {{"method", request.method.toStdString()},
                               {"path", request.path.toStdString()},
                               {"signed", request.signatureChecked},
                               {"signatureValid", request.signatureValid},
                               {"body", request.body.toStdString()}};
            record.write(QByteArray::fromStdString(line.dump(-1, ' ', false, json::error_handler_t::replace)) + '\n');
            record.flush();
        }
        std::printf("%s %s%s\n", request.method.constData(), qPrintable(request.target),
                    request.signatureChecked && !request.signatureValid ? "  (signature refused: 401)" : "");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
