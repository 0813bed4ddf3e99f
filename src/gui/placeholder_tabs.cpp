/*
 * Chooses the frame for each navigation entry: the Data Summary, Quick Statistics, Custom
 * Statistics and Multiple Comparisons entries get their own classes, and whatever else is asked
 * for gets a plain frame with a title, a note and a count of the loaded variables. That plain
 * frame copies the lists it is given and keeps its saved state unread. The caller owns the tab
 * that make_placeholder_tab returns.
 */
#include "gui/placeholder_tabs.h"

#include "core/i18n.h"
#include "gui/custom_statistics_tab.h"
#include "gui/data_summary_tab.h"
#include "gui/multiple_comparisons_tab.h"
#include "gui/quick_statistics_tab.h"

namespace tvx::gui {

namespace {

std::string coming_text() {
  return get_language() == "de" ? "Dieser Bereich ist in dieser Version noch nicht verfügbar."
                                : "This tab is not available in this version yet.";
}

// The singular is chosen for exactly one: 1 gives "1 variable loaded", while 0 and 2 give "0
// variables loaded" and "2 variables loaded".
std::string loaded_text(std::size_t n) {
  return get_language() == "de" ? std::to_string(n) + " Variablen geladen"
                                : std::to_string(n) + (n == 1 ? " variable loaded" : " variables loaded");
}

// One tab frame with its title and a note; it keeps the lists the main window hands it.
class PlaceholderTab : public ContentTab {
 public:
  PlaceholderTab(NavOption nav, const TabContext& ctx, const VarList& variables, const ResultList& qstats,
                 const ResultList& cstats)
      : nav_(nav),
        ctx_(ctx),
        frame_(ctx.parent, {{"-style", "TFrame"}, {"-padding", 24}}),
        title_(frame_, {{"-text", tr(nav_title_key(nav))}, {"-style", "Header.TLabel"}}),
        note_(frame_, {{"-text", coming_text()}}),
        count_(frame_, {{"-text", ""}}),
        variables_(variables),
        stats_(nav == NavOption::QSTAT ? qstats : cstats) {
    title_.pack({{"-side", "top"}, {"-anchor", "w"}, {"-pady", Obj::list({0, 12})}});
    note_.pack({{"-side", "top"}, {"-anchor", "w"}});
    count_.pack({{"-side", "top"}, {"-anchor", "w"}, {"-pady", Obj::list({8, 0})}});
    show_count();
  }

  const tk::Widget& frame() const override { return frame_; }

  // Takes the list without marking the project as changed, unlike refresh_stats.
  void init_stats(const ResultList& stats) override { stats_ = stats; }
  void update_variables(const VarList& vars) override {
    variables_ = vars;
    if (nav_ == NavOption::QSTAT) stats_.clear();
    show_count();
  }
  void refresh_stats(const ResultList& stats) override {
    stats_ = stats;
    // The main window wraps this call of the Custom Statistics tab: every refresh of its list
    // counts as a change of the project.
    if (ctx_.mark_dirty) ctx_.mark_dirty();
  }
  // The pointer leads to this tab's own list, so it is good only while the tab lives, and its
  // contents change with the next update.
  const ResultList* all_stats() const override {
    return nav_ == NavOption::QSTAT || nav_ == NavOption::CSTAT ? &stats_ : nullptr;
  }
  void refresh(const VarList&, const ResultList&, const ResultList&) override {}
  nlohmann::json get_state() const override { return state_; }
  // Anything but a JSON object is ignored, so get_state always returns an object, {} until a state
  // has been set.
  void set_state(const nlohmann::json& state) override {
    if (state.is_object()) state_ = state;
  }

 private:
  using Obj = tk::Obj;
  void show_count() { count_.configure({{"-text", loaded_text(variables_.size())}}); }

  NavOption nav_;
  TabContext ctx_;
  // Must stay above the labels: members are built in the order they are declared, and each label
  // takes this frame as its parent.
  tk::ttk::Frame frame_;
  tk::ttk::Label title_, note_, count_;
  VarList variables_;
  ResultList stats_;
  nlohmann::json state_ = nlohmann::json::object();
};

}  // namespace

std::unique_ptr<ContentTab> make_placeholder_tab(NavOption nav, const TabContext& ctx, const VarList& variables,
                                                 const ResultList& qstats, const ResultList& cstats) {
  if (nav == NavOption::DESC) {
    // This tab takes the two callbacks it needs rather than the whole context. The progress bar is
    // handed over after construction and may be null.
    auto tab = std::make_unique<DataSummaryTab>(ctx.parent, variables, ctx.mark_dirty, ctx.data_changed);
    tab->set_progress_bar(ctx.progressbar);
    return tab;
  }
  if (nav == NavOption::QSTAT) return std::make_unique<QstatsContentFrameWidget>(ctx, qstats, variables);
  if (nav == NavOption::CSTAT) return std::make_unique<CstatsContentFrameWidget>(ctx, cstats, variables);
  if (nav == NavOption::MCORR) return std::make_unique<MultiplicityContentFrameWidget>(ctx, qstats, cstats);
  return std::make_unique<PlaceholderTab>(nav, ctx, variables, qstats, cstats);
}

}  // namespace tvx::gui
