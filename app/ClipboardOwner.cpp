/*
 * Serves the X11 CLIPBOARD selection from a private connection and hidden window. take() gets a
 * server timestamp, claims the selection with it and keeps the offered formats. handle() then
 * routes SelectionRequest to answer(), SelectionClear to dropping ownership, PropertyNotify to
 * continueTransfer() and DestroyNotify to dropTransfersTo(). Large answers become Transfer records
 * that advance one chunk each time the requestor deletes the property. A transfer ends on its
 * empty last chunk, a failed write, the requestor's window being destroyed, or ten seconds without
 * progress. The timer polls every 50 ms until nothing is owned and no transfer remains.
 */
#include "ClipboardOwner.h"

#include <juce_events/juce_events.h>

// Xlib last: its macros (None, Bool, Status, ...) would clash with the toolkit's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
// Gives up an incremental transfer whose requestor took no chunk for this long.
constexpr juce::uint32 staleTransferMs = 10000;
// Polling period of the safety timer, which runs from each successful claim until nothing is owned
// or in flight.
constexpr int safetyTimerMs = 50;

// Count of X errors since the last trap was set, shared by the handler and failed().
int trappedErrors = 0;

// Counts the error and returns; with this handler installed, Xlib does not run its default
// handler, which would end the process.
int trapError(Display*, XErrorEvent*)
{
    ++trappedErrors;
    return 0;
}

// Catches the errors of requests to other programs' windows, which may be gone by the time we
// answer. The handler is process-wide, so the trap is held only around our own requests, all
// on the message thread, where the toolkit makes its X calls too.
class ErrorTrap
{
public:
    // Syncing first lets errors of earlier requests reach the previous handler instead of this
    // trap's count.
    explicit ErrorTrap(Display* d) : display(d)
    {
        XSync(display, False);
        trappedErrors = 0;
        previous = XSetErrorHandler(trapError);
    }
    ~ErrorTrap()
    {
        // Syncs again so errors of the trapped requests are counted before the old handler comes
        // back.
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has processed everything sent so far, so an error from the last
    // request is already counted.
    bool failed()
    {
        XSync(display, False);
        return trappedErrors != 0;
    }

private:
    Display* display;
    XErrorHandler previous = nullptr;
};
} // namespace

struct ClipboardOwner::Impl : private juce::Timer
{
    // One offered format: its atom, the function that makes its bytes, and the bytes once made.
    // The bytes are shared so a transfer under way keeps them after the offer list is cleared.
    struct Offered
    {
        Atom target = 0;
        std::function<juce::MemoryBlock()> produce;
        std::shared_ptr<const juce::MemoryBlock> bytes;
    };

    // One INCR transfer: where the next chunk goes, how many bytes are already sent, and when the
    // requestor last took a chunk, on the millisecond counter.
    struct Transfer
    {
        Window requestor = 0;
        Atom property = 0;
        Atom target = 0;
        std::shared_ptr<const juce::MemoryBlock> bytes;
        size_t offset = 0;
        juce::uint32 lastActivity = 0;
    };

    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, targets = 0, timestamp = 0, incr = 0, timeProbe = 0;
    // Timestamp the selection was claimed with; requests stamped earlier are refused, and it is
    // the answer to TIMESTAMP.
    Time ownedSince = CurrentTime;
    bool owning = false;
    std::vector<Offered> offered;
    std::vector<Transfer> transfers;
    // open() lowers this to what the server allows.
    size_t chunkBytes = ClipboardOwner::defaultChunkBytes;
    bool watching = false;

    ~Impl() override
    {
        stopTimer();
        if (display == nullptr)
            return;
        if (watching)
            juce::LinuxEventLoop::unregisterFdCallback(ConnectionNumber(display));
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // Later calls return at once. Without a message manager the socket is not watched, and events
    // wait for serviceEvents() calls.
    bool open(juce::String& error)
    {
        if (display != nullptr)
            return true;
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
        {
            error = "cannot open the X display";
            return false;
        }
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        targets = XInternAtom(display, "TARGETS", False);
        timestamp = XInternAtom(display, "TIMESTAMP", False);
        incr = XInternAtom(display, "INCR", False);
        timeProbe = XInternAtom(display, "CORVANE_CLIPBOARD_TIME", False);
        // Request sizes are counted in 4-byte units, and the extended size reads 0 when the server
        // does not support big requests. Example: 65535 units give 262140 - 1024 = 261116 bytes,
        // below the 4 MB default.
        long maxRequest = XExtendedMaxRequestSize(display);
        if (maxRequest == 0)
            maxRequest = XMaxRequestSize(display);
        // The request header and the property's fields take a little of the request.
        chunkBytes = std::min(chunkBytes, static_cast<size_t>(maxRequest) * 4 - 1024);
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            juce::LinuxEventLoop::registerFdCallback(ConnectionNumber(display),
                                                     [this](int) { serviceEvents(); });
            watching = true;
        }
        return true;
    }

    // The server's time now: the timestamp of a change to our own window's property.
    Time serverTime()
    {
        // Appending zero bytes leaves the property unchanged but still makes the server send a
        // PropertyNotify carrying its current time. XWindowEvent blocks until that event arrives
        // and removes it from the queue, so handle() never sees it.
        XChangeProperty(display, window, timeProbe, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display, window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    bool take(std::vector<ClipboardOwner::Format> formats, juce::String& error)
    {
        if (!open(error))
            return false;
        // The new formats are built before the claim but replace the old ones only once it
        // succeeds; on failure the previous list stays while owning turns false.
        std::vector<Offered> next;
        for (auto& format : formats)
            next.push_back({XInternAtom(display, format.mimeType.toRawUTF8(), False),
                            std::move(format.produce), nullptr});
        const Time now = serverTime();
        // XSetSelectionOwner reports nothing, so the owner is read back to learn whether the claim
        // held.
        XSetSelectionOwner(display, clipboard, window, now);
        if (XGetSelectionOwner(display, clipboard) != window)
        {
            error = "another program keeps the clipboard";
            owning = false;
            return false;
        }
        offered = std::move(next);
        ownedSince = now;
        owning = true;
        startTimer(safetyTimerMs);
        // Requests that arrived before the claim are answered right away.
        serviceEvents();
        return true;
    }

    // Bytes are produced on the first request for a target and reused for every later request
    // until the offer is replaced or cleared.
    const Offered* find(Atom target)
    {
        for (auto& format : offered)
            if (format.target == target)
            {
                if (!format.bytes)
                    format.bytes = std::make_shared<const juce::MemoryBlock>(format.produce());
                return &format;
            }
        return nullptr;
    }

    // Writes the answer into the requestor's property; false when nothing fits the request.
    bool fill(const XSelectionRequestEvent& request, Atom property)
    {
        if (request.target == targets)
        {
            // TARGETS lists TARGETS and TIMESTAMP first, then every offered format in offer order.
            std::vector<Atom> list {targets, timestamp};
            for (const auto& format : offered)
                list.push_back(format.target);
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()),
                            static_cast<int>(list.size()));
            return true;
        }
        if (request.target == timestamp)
        {
            const long time = static_cast<long>(ownedSince);
            XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            return true;
        }
        const Offered* format = find(request.target);
        // An empty result counts as a refusal, so the requestor gets a reply naming no property.
        if (format == nullptr || format->bytes->getSize() == 0)
            return false;
        const auto& bytes = format->bytes;
        // Example: with 4 MB chunks, a 3 MB picture is written whole. A 10 MB one is announced
        // with INCR, then sent as 4, 4 and 2 MB, then one empty chunk.
        if (bytes->getSize() <= chunkBytes)
        {
            XChangeProperty(display, request.requestor, property, request.target, 8,
                            PropModeReplace, static_cast<const unsigned char*>(bytes->getData()),
                            static_cast<int>(bytes->getSize()));
            return true;
        }
        // Too large for one request: announce the size, then hand out chunks as the
        // requestor deletes the property.
        XSelectInput(display, request.requestor, PropertyChangeMask | StructureNotifyMask);
        const long size = static_cast<long>(bytes->getSize());
        XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        // The transfer starts at offset 0; its first chunk is written when the requestor deletes
        // the INCR property.
        transfers.push_back({request.requestor, property, request.target, bytes, 0,
                             juce::Time::getMillisecondCounter()});
        return true;
    }

    void answer(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = 0;
        // Obsolete requestors name no property: the target serves as one.
        const Atom property = request.property != 0 ? request.property : request.target;
        // A request stamped before the claim belongs to an earlier owner and is refused.
        const bool current = request.time == CurrentTime || request.time >= ownedSince;
        if (request.selection == clipboard && owning && current)
        {
            // If a trapped error hit after fill queued a Transfer, that Transfer is removed again
            // so no chunks go to a failed request.
            const size_t transfersBefore = transfers.size();
            ErrorTrap trap(display);
            const bool filled = fill(request, property);
            if (filled && !trap.failed())
                reply.property = property;
            else if (transfers.size() > transfersBefore)
                transfers.pop_back();
        }
        // A refused or failed request is still answered, with property 0, so the requestor does
        // not wait for a reply.
        ErrorTrap trap(display);
        XSendEvent(display, request.requestor, False, NoEventMask,
                   reinterpret_cast<XEvent*>(&reply));
    }

    // The event mask belongs to the window, so it is reset only when no other transfer to the same
    // requestor remains.
    void finish(size_t index)
    {
        const Window requestor = transfers[index].requestor;
        transfers.erase(transfers.begin() + static_cast<long>(index));
        for (const auto& other : transfers)
            if (other.requestor == requestor)
                return;
        ErrorTrap trap(display);
        XSelectInput(display, requestor, NoEventMask);
    }

    void continueTransfer(const XPropertyEvent& event)
    {
        if (event.state != PropertyDelete)
            return;
        // Only the transfer matching both window and property advances, one chunk per deletion.
        for (size_t i = 0; i < transfers.size(); ++i)
        {
            Transfer& transfer = transfers[i];
            if (transfer.requestor != event.window || transfer.property != event.atom)
                continue;
            const size_t left = transfer.bytes->getSize() - transfer.offset;
            const size_t n = std::min(left, chunkBytes);
            bool failed = false;
            {
                ErrorTrap trap(display);
                // The last chunk taken, an empty property ends the transfer.
                XChangeProperty(display, transfer.requestor, transfer.property, transfer.target, 8,
                                PropModeReplace,
                                static_cast<const unsigned char*>(transfer.bytes->getData()) +
                                    transfer.offset,
                                static_cast<int>(n));
                failed = trap.failed();
            }
            transfer.offset += n;
            transfer.lastActivity = juce::Time::getMillisecondCounter();
            // After the last full chunk, left is 0; the next deletion writes the empty property
            // with n 0 and ends the transfer.
            if (n == 0 || failed)
                finish(i);
            return;
        }
    }

    void dropTransfersTo(Window requestor)
    {
        // Walks backwards so erasing an entry does not skip the one after it.
        for (size_t i = transfers.size(); i-- > 0;)
            if (transfers[i].requestor == requestor)
                transfers.erase(transfers.begin() + static_cast<long>(i));
    }

    void handle(XEvent& event)
    {
        switch (event.type)
        {
        case SelectionRequest:
            answer(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == clipboard)
            {
                // Another program copied; transfers under way still finish.
                owning = false;
                // This releases the producers and any bytes not yet requested; each transfer keeps
                // its bytes through its own shared pointer.
                offered.clear();
            }
            break;
        case PropertyNotify:
            continueTransfer(event.xproperty);
            break;
        case DestroyNotify:
            dropTransfersTo(event.xdestroywindow.window);
            break;
        default:
            break;
        }
    }

    void serviceEvents()
    {
        if (display == nullptr)
            return;
        // Reads every queued event before one flush, so replies and property writes go out
        // together.
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
        XFlush(display);
    }

    void timerCallback() override
    {
        serviceEvents();
        const juce::uint32 now = juce::Time::getMillisecondCounter();
        // Unsigned subtraction keeps the age right when the millisecond counter wraps.
        for (size_t i = transfers.size(); i-- > 0;)
            if (now - transfers[i].lastActivity > staleTransferMs)
                finish(i);
        if (!owning && transfers.empty())
            stopTimer();
    }
};

ClipboardOwner::ClipboardOwner() : impl(std::make_unique<Impl>()) {}

ClipboardOwner::~ClipboardOwner() = default;

bool ClipboardOwner::offer(std::vector<Format> formats, juce::String& error)
{
    return impl->take(std::move(formats), error);
}

bool ClipboardOwner::ownsSelection() const
{
    return impl->owning;
}

void ClipboardOwner::serviceEvents()
{
    impl->serviceEvents();
}

void ClipboardOwner::setChunkBytes(size_t bytes)
{
    // Clamped to at least 1 byte so every chunk moves a transfer forward. If set before the first
    // open(), it may still be lowered there; if set after, it is used as given.
    impl->chunkBytes = std::max<size_t>(bytes, 1);
}

int ClipboardOwner::activeTransfers() const
{
    return static_cast<int>(impl->transfers.size());
}
