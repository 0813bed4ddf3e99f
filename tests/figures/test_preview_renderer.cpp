// The preview's state machine on a virtual clock: merged requests, one rendering at a time, the
// pending job after an outcome, and nothing after close.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "figures/preview_renderer.h"

namespace tvx::ped {
namespace {

class VirtualClock : public PreviewScheduler {
 public:
  TimerId after(int ms, std::function<void()> fn) override {
    const TimerId id = ++next_;
    timers_[id] = {now_ + ms, std::move(fn)};
    return id;
  }
  void cancel(TimerId id) override { timers_.erase(id); }
  // Runs every timer due up to `t`, in time order.
  void advance_to(long t) {
    while (true) {
      auto due = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.at <= t && (due == timers_.end() || it->second.at < due->second.at)) due = it;
      if (due == timers_.end()) break;
      now_ = due->second.at;
      auto fn = std::move(due->second.fn);
      timers_.erase(due);
      fn();
    }
    now_ = t;
  }
  void advance(long ms) { advance_to(now_ + ms); }
  long now() const { return now_; }
  std::size_t scheduled() const { return timers_.size(); }

 private:
  struct Timer {
    long at;
    std::function<void()> fn;
  };
  long now_ = 0;
  TimerId next_ = 0;
  std::map<TimerId, Timer> timers_;
};

struct Harness {
  VirtualClock clock;
  std::vector<std::function<void()>> workers;  // started, not yet run
  std::vector<const FigureJson*> drawn;        // the document of each rendering
  std::vector<std::string> events;
  bool fail = false;
  std::unique_ptr<PreviewRenderer> r;

  Harness() {
    PreviewRenderer::Callbacks cb;
    cb.on_image = [this](const render::Pixels& px) { events.push_back("image " + std::to_string(px.width)); };
    cb.on_error = [this](const std::string& e) { events.push_back("error " + e); };
    cb.on_state = [this](const std::string& s) { events.push_back(s); };
    r = std::make_unique<PreviewRenderer>(
        clock, [this](std::function<void()> w) { workers.push_back(std::move(w)); }, cb, 250,
        [this](const PreviewJob& job) {
          drawn.push_back(job.doc.get());
          PreviewOutcome out;
          if (fail) {
            out.error = "data[0].type: unknown trace type 'x'";
          } else {
            out.ok = true;
            out.pixels.width = (*job.doc)["n"].get<int>();
          }
          return out;
        });
  }
  // Runs the oldest started worker now (the rendering finishes).
  void finish() {
    ASSERT_FALSE(workers.empty());
    auto w = std::move(workers.front());
    workers.erase(workers.begin());
    w();
  }
  void request(int n) { r->request(std::make_shared<const FigureJson>(FigureJson{{"n", n}}), 800.7, 500.2); }
};

TEST(PreviewRenderer, FiveQuickRequestsGiveOneRenderingOfTheFifth) {
  Harness h;
  for (int i = 1; i <= 5; ++i) {
    h.request(i);
    h.clock.advance(100);
  }
  // The fifth request came at 400 ms: the start is at 650 ms.
  h.clock.advance_to(649);
  EXPECT_TRUE(h.workers.empty());
  h.clock.advance_to(650);
  ASSERT_EQ(h.workers.size(), 1u);
  EXPECT_EQ(h.events, std::vector<std::string>{"busy"});
  h.finish();
  h.clock.advance(60);
  EXPECT_EQ(h.events, (std::vector<std::string>{"busy", "image 5", "idle"}));
  EXPECT_EQ(h.clock.scheduled(), 0u);  // polling stops once the outcome is taken
}

TEST(PreviewRenderer, RequestsDuringARenderingGiveOneMoreOfTheLast) {
  Harness h;
  h.request(1);
  h.clock.advance(250);
  ASSERT_EQ(h.workers.size(), 1u);
  for (int i = 2; i <= 4; ++i) {
    h.request(i);
    h.clock.advance(300);  // past the merge delay: the start finds a rendering running
  }
  EXPECT_EQ(h.workers.size(), 1u);
  h.finish();
  h.clock.advance(60);  // the poll takes the outcome
  const long handed_on = h.clock.now();
  EXPECT_EQ(h.events.back(), "idle");
  h.clock.advance_to(handed_on + 29);
  EXPECT_EQ(h.workers.size(), 0u);
  h.clock.advance_to(handed_on + 30);
  ASSERT_EQ(h.workers.size(), 1u);
  h.finish();
  h.clock.advance(60);
  EXPECT_EQ(h.events, (std::vector<std::string>{"busy", "image 1", "idle", "busy", "image 4", "idle"}));
}

TEST(PreviewRenderer, NothingAfterClose) {
  Harness h;
  h.request(1);
  h.clock.advance(250);
  ASSERT_EQ(h.workers.size(), 1u);
  h.request(2);
  h.r->close();
  EXPECT_EQ(h.clock.scheduled(), 0u);  // the poll is cancelled too, not only the start
  h.finish();                          // the running worker completes into the queue
  h.request(3);
  h.clock.advance(2000);
  EXPECT_EQ(h.events, std::vector<std::string>{"busy"});
  EXPECT_TRUE(h.workers.empty());
  h.r.reset();  // a worker finishing after the renderer is gone writes only into its own queue
}

TEST(PreviewRenderer, AWorkerFinishingAfterTheRendererIsGoneIsHarmless) {
  Harness h;
  h.request(1);
  h.clock.advance(250);
  h.r.reset();
  EXPECT_EQ(h.clock.scheduled(), 0u);
  h.finish();
}

TEST(PreviewRenderer, AnErrorThenIdleThenThePendingJob) {
  Harness h;
  h.fail = true;
  h.request(1);
  h.clock.advance(250);
  h.request(2);
  h.finish();
  h.fail = false;
  h.clock.advance(60);
  EXPECT_EQ(h.events, (std::vector<std::string>{"busy", "error data[0].type: unknown trace type 'x'", "idle"}));
  h.clock.advance(30);
  ASSERT_EQ(h.workers.size(), 1u);
  h.finish();
  h.clock.advance(60);
  EXPECT_EQ(h.events.back(), "idle");
  EXPECT_EQ(h.events[h.events.size() - 2], "image 2");
}

// The renderer copies no document: the job drawn holds the document the last request shared, and
// once it is drawn nothing of the renderer holds it any more.
TEST(PreviewRenderer, TheJobDrawsTheSharedDocumentAndKeepsNoCopy) {
  Harness h;
  const auto doc = std::make_shared<const FigureJson>(FigureJson{{"n", 7}});
  for (int i = 0; i < 3; ++i) h.r->request(doc, 640 + i, 480);
  h.r->request(nullptr, 640, 480);  // asks for nothing
  h.clock.advance(250);
  ASSERT_EQ(h.workers.size(), 1u);
  EXPECT_EQ(doc.use_count(), 2);  // this test's and the started job's
  h.finish();
  h.clock.advance(60);
  ASSERT_EQ(h.drawn.size(), 1u);
  EXPECT_EQ(h.drawn[0], doc.get());
  EXPECT_EQ(h.events[1], "image 7");
  EXPECT_EQ(doc.use_count(), 1);
}

TEST(PreviewRenderer, RealRenderingFitsTheSizeAndReportsTheRenderersMessage) {
  const auto doc =
      std::make_shared<FigureJson>(FigureJson{{"data", FigureJson::array({FigureJson{{"type", "bar"}, {"y", {1, 2}}}})},
                                              {"layout", FigureJson{{"width", 300}, {"height", 200}}}});
  PreviewJob job{doc, 420, 260, "fit"};
  const PreviewOutcome fit = render_preview(job);
  ASSERT_TRUE(fit.ok) << fit.error;
  EXPECT_EQ(fit.pixels.width, 420);
  EXPECT_EQ(fit.pixels.height, 260);
  job.mode = "actual";
  EXPECT_EQ(render_preview(job).pixels.width, 300);
  (*doc)["data"][0]["type"] = "nonsense";
  const PreviewOutcome bad = render_preview(job);
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("data[0]"), std::string::npos) << bad.error;
}

// A preview reads its document once, and a fitted one still refuses what Save refuses: the
// document's own size.
TEST(PreviewRenderer, APreviewReadsItsDocumentOnceAndFailsWhereSaveFails) {
  const FigureJson good{{"data", FigureJson::array({FigureJson{{"type", "bar"}, {"y", {1, 2}}}})},
                        {"layout", FigureJson{{"width", 300}, {"height", 200}}}};
  struct Case {
    const char* what;
    int width, height;
  };
  const std::vector<Case> cases = {{"drawable", 300, 200}, {"too small", 5, 200}, {"too large", 20000, 20000}};
  for (const Case& c : cases) {
    for (const char* mode : {"fit", "actual"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + mode);
      const auto doc = std::make_shared<FigureJson>(good);
      (*doc)["layout"]["width"] = c.width;
      (*doc)["layout"]["height"] = c.height;
      const PreviewJob job{doc, 420, 260, mode};
      std::string refused;
      try {
        render::validate(*doc);
      } catch (const render::FigureError& e) {
        refused = e.what();
      }
      const auto before = render::resolve_counts().resolves;
      const PreviewOutcome out = render_preview(job);
      EXPECT_EQ(render::resolve_counts().resolves - before, 1u);
      EXPECT_EQ(out.ok, refused.empty());
      EXPECT_EQ(out.error, refused);
    }
  }
}

}  // namespace
}  // namespace tvx::ped
