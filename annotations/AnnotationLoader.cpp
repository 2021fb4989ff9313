/*
 * Reads the file on a thread the constructor starts; take() joins it before moving the content
 * out, and the destructor raises the cancel flag before joining.
 */
#include "AnnotationLoader.h"

AnnotationLoader::AnnotationLoader(juce::String file, std::function<void()> whenDone)
    : path(std::move(file))
{
    thread = std::thread(
        [this, done = std::move(whenDone)]
        {
            content = AnnotationFileReader::readFile(path, &cancel);
            // A reading cancelled before this check skips the callback.
            if (done && !cancel.load())
                done();
        });
}

AnnotationLoader::~AnnotationLoader()
{
    cancel.store(true);
    if (thread.joinable())
        thread.join();
}

AnnotationFileContent AnnotationLoader::take()
{
    if (thread.joinable())
        thread.join();
    return std::move(content);
}
