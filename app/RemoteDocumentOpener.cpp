/*
 * Each remote opening is a Job. open creates the HTTP stream and a worker that fills the job's
 * result and then sets done. A 100 ms timer moves finished jobs out of the list, joins their
 * workers and hands each result to the handlers. The worker and the message thread share only the
 * job's flags and stream, and result is read only after done is seen. The note, a child of the
 * document area, is rebuilt from every running job on each tick and each new opening.
 */
#include "RemoteDocumentOpener.h"

#include "DocumentFiles.h"
#include "net/vx_http_stream.h"

#include <atomic>
#include <thread>

struct RemoteDocumentOpener::Job
{
    juce::String url;
    juce::String requested;
    vx_ptr<vx_http_stream> stream;
    // Passed by reference to prepareRemoteSlide; the destructor sets it and cancels the stream
    // together.
    std::atomic<bool> cancelled {false};
    std::atomic<bool> done {false};
    PreparedSlide result; // written by the worker before `done`
    std::thread worker;
};

// "Opening slide.svs from the server: 1.2 MB" with a moving bar, at the foot of the area.
class RemoteDocumentOpener::ProgressNote : public juce::Component
{
public:
    ProgressNote() : bar(progress)
    {
        setInterceptsMouseClicks(false, false);
        addAndMakeVisible(bar);
    }

    void setText(const juce::String& newText)
    {
        text = newText;
        repaint();
    }

    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colour(0xf0303030));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
        g.setColour(juce::Colours::white);
        g.setFont(15.0f);
        g.drawFittedText(text, getLocalBounds().reduced(12, 6).withTrimmedBottom(18),
                         juce::Justification::centredLeft, 1);
    }

    void resized() override { bar.setBounds(getLocalBounds().reduced(12, 6).removeFromBottom(14)); }

private:
    double progress = -1.0; // the bar moves without a known end
    juce::ProgressBar bar;
    juce::String text;
};

RemoteDocumentOpener::RemoteDocumentOpener(juce::Component& documentArea, Handlers chosen)
    : area(documentArea), handlers(std::move(chosen)), note(std::make_unique<ProgressNote>())
{
    area.addChildComponent(*note);
}

RemoteDocumentOpener::~RemoteDocumentOpener()
{
    stopTimer();
    // Every job is told to stop before any is joined, so the waits overlap instead of running one
    // after another.
    for (auto& job : jobs)
    {
        job->cancelled = true;
        if (job->stream)
            job->stream->cancel();
    }
    for (auto& job : jobs)
        if (job->worker.joinable())
            job->worker.join();
    area.removeChildComponent(note.get());
}

bool RemoteDocumentOpener::isOpening(const juce::String& url) const
{
    for (const auto& job : jobs)
        if (job->url == url)
            return true;
    return false;
}

void RemoteDocumentOpener::open(const juce::String& url, const juce::String& requested)
{
    if (isOpening(url))
        return;
    auto job = std::make_unique<Job>();
    job->url = url;
    job->requested = requested;
    job->stream = vx_createHttpStream(url.toStdString());
    if (!job->stream)
    {
        handlers.failed(url, "out of memory");
        return;
    }
    // The worker captures a raw pointer. The unique_ptr then moves into jobs, and the Job keeps
    // its address until it is joined.
    Job* running = job.get();
    try
    {
        job->worker = std::thread(
            [running]
            {
                running->result =
                    prepareRemoteSlide(running->url, running->stream, running->cancelled);
                running->done = true;
            });
    }
    catch (const std::system_error&)
    {
        // The job is destroyed here with no thread started, so nothing needs joining.
        handlers.failed(url, "cannot start a thread to read it");
        return;
    }
    jobs.push_back(std::move(job));
    updateNote();
    // Calling startTimer while the timer runs only restarts its interval.
    startTimer(100);
}

void RemoteDocumentOpener::timerCallback()
{
    // Finished jobs leave the list before their handlers run: a handler may open another.
    std::vector<std::unique_ptr<Job>> finished;
    for (auto it = jobs.begin(); it != jobs.end();)
    {
        if ((*it)->done.load())
        {
            finished.push_back(std::move(*it));
            it = jobs.erase(it);
        }
        else
            ++it;
    }
    updateNote();
    if (jobs.empty())
        stopTimer();
    for (auto& job : finished)
    {
        // done is the worker's last step, so this join returns promptly.
        job->worker.join();
        finish(*job);
    }
}

void RemoteDocumentOpener::finish(Job& job)
{
    const PreparedSlide& slide = job.result;
    // A missing loader means the preparation failed; its reason text goes to the failed handler.
    if (!slide.opened.loader)
    {
        handlers.failed(job.url, juce::String(slide.opened.reason));
        return;
    }
    if (!handlers.show(slide))
    {
        handlers.failed(job.url, "the slide cannot be shown");
        return;
    }
    handlers.opened(job.requested);
}

void RemoteDocumentOpener::updateNote()
{
    if (jobs.empty())
    {
        note->setVisible(false);
        return;
    }
    int64_t bytes = 0;
    for (const auto& job : jobs)
        bytes += job->stream->getBytesReceived();
    // For example, two running jobs read "Opening 2 slides from the server", with the bytes summed
    // over both.
    const juce::String name = jobs.size() == 1
                                  ? DocumentFiles::fileNameOf(jobs.front()->url)
                                  : juce::String(static_cast<int>(jobs.size())) + " slides";
    note->setText("Opening " + name +
                  " from the server: " + juce::File::descriptionOfSizeInBytes(bytes) + " received");
    layout();
    note->setVisible(true);
    note->toFront(false);
}

void RemoteDocumentOpener::layout()
{
    // Example: a 300-pixel-wide area gives width 280 at x 10; wider areas cap the width at 460,
    // centred, 70 pixels above the bottom.
    const int width = juce::jmin(460, area.getWidth() - 20);
    note->setBounds((area.getWidth() - width) / 2, area.getHeight() - 70, width, 52);
}
