// The view's parameter broadcast: order, and listeners that come and go during a broadcast.
#include "ParamListener.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Logs each notification as "name:event" into a log shared by all recorders, so one log shows the
// order across listeners. onZoom lets a test act from inside a zoom broadcast.
struct Recorder : ParamListener
{
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> onZoom;

    Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}

    void rotationChanged(int q) override { log->push_back(name + ":rot" + std::to_string(q)); }
    void displayModeChanged(int m, bool gray) override
    {
        log->push_back(name + ":mode" + std::to_string(m) + (gray ? "g" : ""));
    }
    void zoomChanged(double nominal, double exact) override
    {
        // Both zoom values are truncated to int, so notifyZoom(50, 48) logs "zoom50/48".
        log->push_back(name + ":zoom" + std::to_string(static_cast<int>(nominal)) + "/" +
                       std::to_string(static_cast<int>(exact)));
        if (onZoom)
            onZoom();
    }
    void filterAdded(ImageFilter*) override { log->push_back(name + ":added"); }
    void filterRemoved(ImageFilter*) override { log->push_back(name + ":removed"); }
    void filterChanged(ImageFilter*) override { log->push_back(name + ":changed"); }
};
} // namespace

TEST(ParamListener, EveryNotificationReachesEveryListenerInOrder)
{
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log);
    ParamListenerHandler handler;
    handler.addListener(&a);
    handler.addListener(&b);
    handler.addListener(&a); // once only
    EXPECT_EQ(handler.listenerCount(), 2u);

    handler.notifyRotation(3);
    handler.notifyDisplayMode(7, true);
    handler.notifyZoom(50, 48);
    // Null filters are still forwarded; each listener logs added, changed and removed in call
    // order.
    handler.addFilter(nullptr);
    handler.updateFilter(nullptr);
    handler.removeFilter(nullptr);
    EXPECT_EQ(log, (std::vector<std::string> {"a:rot3", "b:rot3", "a:mode7g", "b:mode7g",
                                              "a:zoom50/48", "b:zoom50/48", "a:added", "b:added",
                                              "a:changed", "b:changed", "a:removed", "b:removed"}));
    handler.removeListener(&a);
    // The second removal of the same listener is expected to change nothing, leaving b alone.
    handler.removeListener(&a);
    log.clear();
    handler.notifyRotation(1);
    EXPECT_EQ(log, std::vector<std::string> {"b:rot1"});
}

TEST(ParamListener, ListenersMayComeAndGoDuringABroadcast)
{
    struct Case
    {
        const char* name;
        // What b does when it hears the zoom: given the handler and the three listeners.
        std::function<void(ParamListenerHandler&, Recorder&, Recorder&, Recorder&, Recorder&)> act;
        std::vector<std::string> heard;
    };
    // b acts while hearing the zoom. Removing b or a, who has already heard, must not stop c from
    // hearing. Removing c before its turn silences it, and d, added mid-broadcast, is not reached
    // by this broadcast.
    const Case cases[] = {
        {"removes itself",
         [](auto& h, auto&, auto& b, auto&, auto&) { h.removeListener(&b); },
         {"a", "b", "c"}},
        {"removes the one before",
         [](auto& h, auto& a, auto&, auto&, auto&) { h.removeListener(&a); },
         {"a", "b", "c"}},
        {"removes the one after",
         [](auto& h, auto&, auto&, auto& c, auto&) { h.removeListener(&c); },
         {"a", "b"}},
        {"adds one",
         [](auto& h, auto&, auto&, auto&, auto& d) { h.addListener(&d); },
         {"a", "b", "c"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        // The third recorder is named cc because c already names the current case.
        Recorder a("a", &log), b("b", &log), cc("c", &log), d("d", &log);
        ParamListenerHandler handler;
        for (auto* r : {&a, &b, &cc})
            handler.addListener(r);
        // The lambda captures the handler and recorders by reference, so the case's act works on
        // the live objects during notifyZoom.
        b.onZoom = [&] { c.act(handler, a, b, cc, d); };
        handler.notifyZoom(100, 100);
        std::vector<std::string> heard;
        // Keeps only the listener name before ':', so each case compares who heard rather than
        // what they logged.
        for (const auto& entry : log)
            heard.push_back(entry.substr(0, entry.find(':')));
        EXPECT_EQ(heard, c.heard);
    }
}
