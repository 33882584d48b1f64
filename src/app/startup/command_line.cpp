#include "app/startup/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstring>

namespace zelv {

namespace {

// Options the toolkit reads itself (a desktop session restores a window with -session …): known
// here so they are no error, and left out of the usage.
void addToolkitOptions(QCommandLineParser& parser) {
    static const char* const kWithValue[] = {"platform",
                                             "platformpluginpath",
                                             "platformtheme",
                                             "plugin",
                                             "qwindowgeometry",
                                             "geometry",
                                             "qwindowicon",
                                             "icon",
                                             "qwindowtitle",
                                             "title",
                                             "session",
                                             "display",
                                             "name",
                                             "style",
                                             "stylesheet",
                                             "qmljsdebugger"};
    static const char* const kFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};
    for (const char* name : kWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

CommandLine parseCommandLine(const QStringList& args) {
    QCommandLineParser parser;
    // "-platform xcb" as the toolkit spells its options; "-h" is then the option "h".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Zelv, a media centre for live TV and on-demand video."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help and exits."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Displays the version and exits."));
    parser.addOption(help);
    parser.addOption(version);
    addToolkitOptions(parser);
    parser.addPositionalArgument(QStringLiteral("link"),
                                 QStringLiteral("A zelv: link, a media address or a file to open."),
                                 QStringLiteral("[link]"));

    CommandLine line;
    // Without an application object the parser names the program with a placeholder.
    line.usage = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("zelv"));
    if (!parser.parse(QStringList{QStringLiteral("zelv")} + args)) {
        line.action = CommandLine::Action::error;
        line.error = parser.errorText().simplified();
        return line;
    }
    if (parser.isSet(help))
        line.action = CommandLine::Action::help;
    else if (parser.isSet(version))
        line.action = CommandLine::Action::version;
    line.launchArgs = parser.positionalArguments();
    return line;
}

void wipeLaunchArguments(int& argc, char** argv, const QStringList& launchArgs) {
    if (launchArgs.isEmpty()) return;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (launchArgs.contains(QString::fromLocal8Bit(argv[i]))) {
            std::memset(argv[i], 0, std::strlen(argv[i]));
            continue;
        }
        argv[kept++] = argv[i];
    }
    for (int i = kept; i < argc; ++i)
        argv[i] = nullptr;
    argc = kept;
}

} // namespace zelv
