/*
 * Sends a key set to an FTP server: the options fill Target, Input puts the keys into the shared
 * list of KeyDataUtil, and Send hands both to the delivery. The order in Run matters, since the
 * password prompt names the user and address from Target and Send expects the list to be filled.
 * Each step returns an empty optional to go on or an exit code that ends the command. The delivery
 * reports by signals, so Send runs an event loop until it has finished.
 */
#include "TUploadCommand.h"

#include "TInterruptCatch.h"
#include "TSecretInput.h"
#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"
#include "core/delivery/TFtpDelivery.h"
#include "core/store/TKeyDataUtil.h"
#include "objects/TAppGlobals.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QTimer>

namespace {

const char *const UploadHelp =
    R"(Использование: torvik-keys upload ТАБЛИЦА.csv|СПИСОК --host АДРЕС [--port N] [--user ИМЯ]
       [--folder ПАПКА] [--ftps [--cacert ФАЙЛ]] [--active] [--force] [параметры build]

Загружает набор ключей на УОО Торвик по FTP файлом Torvik.tvk - тем же, что сохраняет окно
программы ("Сохранить файл для FTP..."). Файл передаётся под временным именем, его размер
проверяется на сервере, и только затем он переименовывается в Torvik.tvk: прежний файл
устройства не удаляется заранее и остаётся, если загрузка не удалась.
Пароль - из переменной окружения TORVIK_FTP_PASSWORD или вводится с терминала (не показывается);
в командной строке его не бывает.
Таблица с нечитаемыми или испорченными ключами не загружается без --force; файл ключей или
текстовый список ключей передаётся как есть. Каждая загрузка сохраняется в истории записей.
  --host АДРЕС        адрес FTP-сервера устройства: имя, IPv4 или IPv6 ([::1] или ::1)
  --port N            порт FTP-сервера (по умолчанию 21)
  --user ИМЯ          имя пользователя (по умолчанию anonymous)
  --folder ПАПКА      папка на сервере, от его корня (по умолчанию /)
  --ftps              FTPS: явный TLS (AUTH TLS) для команд и данных
  --cacert ФАЙЛ       доверять сертификату сервера из этого файла PEM (самоподписанному)
  --active            активный режим (по умолчанию пассивный)
  --force             загрузить и таблицу с нечитаемыми или испорченными ключами
Параметры построения списка - как у build (кроме --txt и --tvk), --strict в их числе.
)";

const QString PasswordVariable = QStringLiteral("TORVIK_FTP_PASSWORD");

} // namespace

// Progress is written to the error stream, which leaves standard output to the report and the
// final result.
TUploadCommand::TUploadCommand(TConsoleContext &Context)
    : Context(Context), Input(Context), Progress(Context.Err)
{
}

int TUploadCommand::Run(const QStringList &Args)
{
    QCommandLineParser parser;
    TConsoleContext::AddBuildOptions(parser);
    parser.addOptions({{QStringLiteral("host"), QString(), QStringLiteral("HOST")},
                       {QStringLiteral("port"), QString(), QStringLiteral("N")},
                       {QStringLiteral("user"), QString(), QStringLiteral("USER")},
                       {QStringLiteral("folder"), QString(), QStringLiteral("DIR")},
                       {QStringLiteral("cacert"), QString(), QStringLiteral("FILE")},
                       {QStringLiteral("ftps"), QString()},
                       {QStringLiteral("active"), QString()},
                       {QStringLiteral("force"), QString()}});
    // The address first: a set read for nowhere would only cost its time.
    if (parser.parse(Args) && !Args.contains(QStringLiteral("--help")))
        if (const TConsoleContext::TStop stop = ReadTarget(parser))
            return *stop;
    if (const TConsoleContext::TStop stop = Input.Read(parser, Args, UploadHelp))
        return *stop;
    // The first reading is skipped when the quiet parse fails or --help is given, so Target is
    // filled here in any case. Reading twice does no harm: the same options set the same fields to
    // the same values.
    if (const TConsoleContext::TStop stop = ReadTarget(parser))
        return *stop;
    // An empty file would leave the device without keys: as a write, an upload never sends one.
    if (KeyDataUtil->GetKeys().isEmpty()) {
        // A key file or text list without records was already refused by Input.Read, as was an
        // empty table under --strict. This stops an empty table read without --strict.
        Context.Err << QStringLiteral("В таблице нет ни одного ключа: ") << TKeySetInput::NothingSent()
                    << '\n';
        return TConsoleContext::Failed;
    }
    // Asked last, so that nobody types a password for a target or a key set that is then refused.
    if (const TConsoleContext::TStop stop = ReadPassword())
        return *stop;
    return Send();
}

TConsoleContext::TStop TUploadCommand::ReadTarget(const QCommandLineParser &Parser)
{
    const QString address = Parser.value(QStringLiteral("host"));
    if (address.isEmpty())
        return Context.Usage(QStringLiteral("Не задан адрес FTP-сервера: --host АДРЕС"));
    if (!Target.SetAddress(address))
        return Context.Usage(QStringLiteral("Неверный адрес FTP-сервера: ") + TOutsideText::Shown(address));
    if (Parser.isSet(QStringLiteral("port"))) {
        bool ok = false;
        const int port = Parser.value(QStringLiteral("port")).toInt(&ok);
        // The conversion and the range are checked apart: "21x" leaves ok false, while "70000"
        // converts but lies above 65535.
        if (!ok || port < 1 || port > 65535)
            return Context.Usage(QStringLiteral("Неверный порт FTP-сервера: ") +
                                 TOutsideText::Shown(Parser.value(QStringLiteral("port"))));
        // Without --port the Port that Target already holds stays in force.
        Target.Port = port;
    }
    // Without --folder this passes an empty string, so SetFolder must accept one as no folder
    // given.
    if (!Target.SetFolder(Parser.value(QStringLiteral("folder"))))
        return Context.Usage(QStringLiteral("Неверное имя папки: ") +
                             TOutsideText::Shown(Parser.value(QStringLiteral("folder"))));
    Target.User = Parser.value(QStringLiteral("user"));
    Target.Ftps = Parser.isSet(QStringLiteral("ftps"));
    Target.Passive = !Parser.isSet(QStringLiteral("active"));
    Target.TrustedCertificate = Parser.value(QStringLiteral("cacert"));
    // Refused rather than ignored, since a certificate named without --ftps suggests that the
    // operator expects an encrypted connection.
    if (!Target.TrustedCertificate.isEmpty() && !Target.Ftps)
        return Context.Usage(QStringLiteral("--cacert нужен только с --ftps"));
    // Asked only after Ftps and TrustedCertificate are set, as the answer comes from Target
    // itself.
    if (const QString problem = Target.CertificateProblem(); !problem.isEmpty())
        return Context.Usage(problem);
    return std::nullopt;
}

// Never from the command line: other users see it in the process list, and shells keep it.
TConsoleContext::TStop TUploadCommand::ReadPassword()
{
    // The test is for being set, not for having text: a variable set to an empty value gives an
    // empty password without a prompt.
    if (qEnvironmentVariableIsSet(qPrintable(PasswordVariable))) {
        Target.Password = qEnvironmentVariable(qPrintable(PasswordVariable));
        return std::nullopt;
    }
    if (Target.User.isEmpty())
        return std::nullopt; // anonymous
    // Without a terminal, Ask would take the password from whatever is piped into standard input.
    if (!TSecretInput::CanAsk()) {
        Context.Err << QStringLiteral("Не задан пароль: задайте его в переменной окружения ")
                    << PasswordVariable << QStringLiteral(" или запустите команду в терминале\n");
        return TConsoleContext::BadUsage;
    }
    // Ask writes its prompt through a stream of its own, so text still buffered here would
    // otherwise appear after the prompt.
    Context.Err.flush();
    // False means that input ended with nothing typed. Enter alone is accepted and gives an empty
    // password.
    if (!TSecretInput::Ask(QStringLiteral("Пароль для ") + Target.User + QLatin1Char('@') + Target.Address() +
                               QStringLiteral(": "),
                           &Target.Password)) {
        Context.Err << QStringLiteral("Пароль не введён: ") << TKeySetInput::NothingSent() << '\n';
        return TConsoleContext::Failed;
    }
    return std::nullopt;
}

int TUploadCommand::Send()
{
    TFtpDelivery delivery;
    // Prepare returns the text of its error, empty on success; on an error nothing has been
    // started yet.
    const QString prepared = delivery.Prepare(*KeyDataUtil);
    if (!prepared.isEmpty()) {
        Context.Err << TOutsideText::ShownMessage(prepared) << '\n';
        return TConsoleContext::Failed;
    }
    QEventLoop loop;
    // Filled by the SignFinished handler through a reference and read after the loop; an empty
    // text then means success.
    QString error;
    QObject::connect(
        &delivery, &TFtpDelivery::SignSetProgressState,
        [this](const QString &Txt, int MaxVal, int CurVal) { Progress.Show(Txt, MaxVal, CurVal); });
    QObject::connect(&delivery, &TFtpDelivery::SignFinished,
                     [&](const QString &Error, const QString &Warning) {
                         error = Error;
                         // A warning can come with a successful upload too, so it is printed apart
                         // from the error and does not change the exit code.
                         if (!Warning.isEmpty())
                             Context.Err << TOutsideText::ShownMessage(Warning) << '\n';
                         // Success, failure and cancelling must all arrive here, as nothing else
                         // in this method ends the loop.
                         loop.quit();
                     });
    // Ctrl-C cancels: the temporary file goes from the server, the history is kept, then the program
    // ends by the signal as it would have.
    const TInterruptCatch interrupt;
    // The caught Ctrl-C is polled from the event loop, about every 100 ms. Cancel only asks for
    // the end: the loop runs on until SignFinished comes. Until then each further tick calls
    // Cancel again, so it must bear repeated calls.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&delivery] {
        if (TInterruptCatch::Caught())
            delivery.Cancel();
    });
    watch.start(100);
    // Started after the handlers are connected, so that no progress or result is missed.
    delivery.Start(Target, Input.Source());
    loop.exec();
    if (!error.isEmpty()) {
        Context.Err << error << '\n'; // its server reply is shown escaped already
        // Flushed first because PassOn may end the program by the signal, and buffered text would
        // be lost with it.
        Context.Err.flush();
        TInterruptCatch::PassOn();
        return TConsoleContext::Failed;
    }
    Context.Out << TResultText::Uploaded(Target.Address()) << '\n';
    return TConsoleContext::Done;
}
