#pragma once

// Recognition as the window and the command line see it. The OCR engine and its libraries live
// in a module (kardolia-recognition.so) opened on first use, so a start-up never loads them;
// these classes are all that crosses between the program and the module.

#include "recognition/fieldrules.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class JobProgress;

// One engine reading one picture after another on the caller's thread (the command line).
class CardPictureReader
{
public:
    virtual ~CardPictureReader() = default;
    // Empty when the engine and its language data are ready; otherwise why not, in Russian.
    virtual QString engineProblem() const = 0;
    // Reads the picture file; empty when it is ready to recognize, else the reason in Russian.
    virtual QString open(const QString& fileName) = 0;
    // The fields of the picture last opened; empty fields when it holds no card's text.
    // Throws JobCancelled when `progress` answers false.
    virtual CardFields recognize(JobProgress* progress) = 0;
    // What the user is told of a picture in which no text of a card was found.
    virtual QString noCardTextMessage(const QString& fileName) const = 0;
};

// Pictures recognized on a thread of the module's own, results handed back in order on the
// thread that made the queue (the window's).
class RecognitionQueue
{
public:
    struct Result
    {
        QString fileName;
        CardFields fields;
        QString error; // why the picture could not be read, in Russian; empty when it was
    };
    static constexpr qint64 StepsTotal = 4;

    virtual ~RecognitionQueue() = default; // stops and waits for the thread
    // Adds pictures to read after those already waiting.
    virtual void add(const QStringList& fileNames) = 0;
    // Drops what waits and what was read but not taken; the picture being read is given up.
    virtual void stop() = 0;
    // The next result in order, when it is ready.
    virtual std::optional<Result> takeNext() = 0;
    // Pictures waiting, being read, or read and not taken.
    virtual bool busy() const = 0;
    // The picture being read and not given up, or else the next to be read; empty when none.
    virtual QString currentPicture() const = 0;
    // How far the picture being read has come, of StepsTotal, from any thread.
    virtual qint64 stepsDone() const = 0;
};

// What the module gives.
class RecognitionModule
{
public:
    virtual ~RecognitionModule() = default;
    virtual std::unique_ptr<CardPictureReader> newReader() = 0;
    // `resultReady` is called on the creating thread each time a result is ready to take.
    virtual std::unique_ptr<RecognitionQueue> newQueue(std::function<void()> resultReady) = 0;
};

namespace recognitionservice {

// The module's file name, and the entry point it exports (a function with no arguments that
// answers its RecognitionModule, which lives as long as the process).
inline const QString ModuleFileName = QStringLiteral("kardolia-recognition.so");
inline constexpr const char* EntryPoint = "kardolia_recognition_module_v1";

// The module, loaded on the first call; null when it cannot be, with `error` in Russian
// naming what could not be loaded.
RecognitionModule* module(QString* error);

} // namespace recognitionservice
