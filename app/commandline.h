#pragma once

// The program's command line: which card file the window opens, or a vCard export or import,
// or the recognition of card pictures, done without a display.

#include <QString>
#include <QStringList>

class QTextStream;

enum ExitCode
{
    ExitSuccess = 0,
    ExitFileFailure = 1,
    ExitWrongCommandLine = 2,
};

struct CommandLine
{
    enum class Action
    {
        Window,      // start the window on cardFile
        ExportVCard, // every card of cardFile to vcardFile
        ImportVCard, // the cards of vcardFile into cardFile ("-": standard input)
        Recognize,   // a vCard of each of images to standard output; no card file
        Help,
        Version,
        Wrong, // error says why
    };
    Action action = Action::Window;
    QString cardFile;   // "kardoli.kcf" unless one is named; a named one made absolute
    QString vcardFile;  // also, for Window, a vCard file to offer for import
    QStringList images; // for Recognize
    QString error;
};

// `arguments` as QCoreApplication::arguments() gives them, the program first.
CommandLine parseCommandLine(const QStringList& arguments);

// Everything but Window: prints to `out` and `err` and answers with the exit code.
int runCommand(const CommandLine& command, QTextStream& out, QTextStream& err);
