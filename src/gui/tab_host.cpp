/*
 * Drives the work tabs of the main window: maps a tab to its texts, builds it on first use, shows
 * the selected one and brings it up to date with the session. A navigation button calls switch_to,
 * which hides the other tabs and ends in update_content_frame; that builds or refreshes the
 * selected tab and moves the mouse wheel to it. Built tabs stay in tabs_ under the number of their
 * NavOption, while session_ holds the variables and results they are given. What a tab changes
 * comes back through the callbacks of its TabContext.
 */
#include "gui/tab_host.h"

#include "tk/interp.h"

namespace tvx::gui {

std::string_view nav_value(NavOption nav) {
  switch (nav) {
    case NavOption::DESC: return "desc";
    case NavOption::QSTAT: return "qstat";
    case NavOption::CSTAT: return "cstat";
    case NavOption::MCORR: return "mcorr";
    case NavOption::PCOMB: return "pcomb";
  }
  // The switch covers the whole enum, so this is reached only by a number cast into it; such a
  // value counts as the first tab.
  return "desc";
}

std::string_view nav_title_key(NavOption nav) {
  switch (nav) {
    case NavOption::DESC: return "nav_desc_title";
    case NavOption::QSTAT: return "nav_qstat_title";
    case NavOption::CSTAT: return "nav_cstat_title";
    case NavOption::MCORR: return "nav_mcorr_title";
    case NavOption::PCOMB: return "nav_pcomb_title";
  }
  return "nav_desc_title";
}

std::string_view nav_switch_log(NavOption nav) {
  switch (nav) {
    case NavOption::DESC: return "Navigation: switching to Descriptive Statistics";
    case NavOption::QSTAT: return "Navigation: switching to Quick Statistics";
    case NavOption::CSTAT: return "Navigation: switching to Custom Statistics";
    case NavOption::MCORR: return "Navigation: switching to Multiple Comparisons";
    case NavOption::PCOMB: return "Navigation: switching to Plot Combiner";
  }
  // An out-of-range value gives an empty log line rather than the name of a wrong tab.
  return "";
}

void ContentTab::unbind_scroll() { tk::Interp::get().unbind_wheel("all"); }

void ContentTab::show() const { frame().pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}}); }

// pack_forget keeps the widget and its contents, so show() brings the tab back as it was. The
// check makes the call harmless on a frame Tk has already destroyed.
void ContentTab::hide() const {
  if (frame().exists()) frame().pack_forget();
}

// Tk names no geometry manager for a forgotten widget, so the state is read from Tk and needs no
// flag of its own.
bool ContentTab::shown() const { return frame().exists() && frame().winfo_manager() == "pack"; }

}  // namespace tvx::gui

// --- The main window's navigation --------------------------------------------------------------

#include "core/i18n.h"
#include "core/language.h"
#include "core/log.h"
#include "gui/content_tabs.h"
#include "gui/main_window.h"
#include "gui/plot_combiner_tab.h"
#include "tk/dialogs.h"
#include "workspace/multiple_comparisons_model.h"

namespace tvx::gui {

namespace {
auto& nav_logger() {
  static auto l = get_logger("gui");
  return l;
}
}  // namespace

// Creates the buttons with Data Summary marked as selected, but builds no tab; that is left to
// update_content_frame.
void KestrovaGUI::enable_navigation() {
  for (NavOption nav : kNavOptions) {
    // The enumerators count from 0 in the order of kNavOptions, so QSTAT uses slot 1; nav_buttons_
    // and tabs_ share this numbering.
    auto& b = nav_buttons_[static_cast<int>(nav)];
    b.emplace(*navigation_frame_,
              tk::Options{{"-text", tr(nav_title_key(nav))},
                          {"-style", nav == NavOption::DESC ? "nav_selected.TButton" : "nav_not_selected.TButton"}});
    b->on_command([this, nav] { switch_to(nav); });
    // The bar wraps its buttons into rows, so every name stays whole at any text size.
    navigation_frame_->add(*b);
  }
  // From now on refresh_language relabels the buttons instead of rebuilding the welcome screen.
  navigation_is_on_ = true;
}

void KestrovaGUI::switch_to(NavOption nav) {
  nav_logger()->info("{}", nav_switch_log(nav));
  // Set before update_content_frame below, which takes the tab to show from navbar_.
  navbar_ = nav;
  for (NavOption other : kNavOptions) {
    auto& b = nav_buttons_[static_cast<int>(other)];
    if (b && b->exists())
      b->configure({{"-style", other == nav ? "nav_selected.TButton" : "nav_not_selected.TButton"}});
    // Hides whichever other tab is built, so the former selection need not be known; a tab not
    // built yet gives null.
    if (other != nav)
      if (auto* t = tab(other)) t->hide();
  }
  update_content_frame();
}

// Builds the tab and stores it without showing it; the caller does that. The callbacks that act on
// the window hold a weak reference to alive_, so one that arrives after alive_ is released does
// nothing.
void KestrovaGUI::build_tab(NavOption nav) {
  TabContext ctx;
  ctx.parent = window_;
  std::weak_ptr<bool> weak = alive_;
  ctx.mark_dirty = [this, weak] {
    if (weak.lock()) mark_dirty();
  };
  // The family of Multiple Comparisons must follow too, since the change may have removed a result
  // that it holds.
  ctx.results_changed = [this, weak] {
    if (!weak.lock()) return;
    mark_dirty();
    follow_results_in_family();
  };
  ctx.on_stats_updated = [this, weak](const ResultList& l) {
    if (weak.lock()) on_stats_updated(l);
  };
  ctx.data_changed = [this, weak](const std::string& name) {
    if (weak.lock()) mark_results_of_changed_data(name);
  };
  // The tab gets plain pointers here and for the two run objects below, so the main window must
  // keep these objects as long as the tab may use them.
  ctx.progressbar = &*progressbar_;
  ctx.data_generation = [this] { return session_.generation(); };
  ctx.cstat_batches = cstat_batches_.get();
  ctx.quick_runs = quick_runs_.get();
  ctx.show_message = [this, weak](const std::string& type, const std::string& title, const std::string& text) {
    if (weak.lock()) show_message(type, title, text);
  };
  ctx.open_in_browser = [this, weak](const std::string& url_or_path) {
    if (weak.lock()) open_in_browser(url_or_path);
  };
  const VarList& vars = nav == NavOption::DESC ? session_.desc_vars() : session_.variables();
  // The Plot Combiner has a factory of its own that also takes the combined plots; it lends no
  // result list, so it can leave here.
  if (nav == NavOption::PCOMB) {
    tabs_[static_cast<int>(nav)] = make_plot_combiner_tab(ctx, session_.combined_plots(), session_.desc_vars(),
                                                          session_.qstats(), session_.cstats(), ctx.open_in_browser);
    return;
  }
  tabs_[static_cast<int>(nav)] = make_content_tab(nav, ctx, vars, session_.qstats(), session_.cstats());
  // The lent function finds the tab through tabs_, so the tab is stored first; until then the
  // lookup would give null.
  lend_result_list(nav);
}

// For the two statistics tabs, makes the session read the results from the tab's own list, so that
// both see the same additions and removals. The other tabs change nothing here.
void KestrovaGUI::lend_result_list(NavOption nav) {
  if (nav != NavOption::QSTAT && nav != NavOption::CSTAT) return;
  // Looked up at each reading, so a tab that has gone leaves the session its own list.
  Session::ResultOwner held = [this, nav]() -> const ResultList* {
    const ContentTab* t = tab(nav);
    return t ? t->all_stats() : nullptr;
  };
  if (nav == NavOption::QSTAT) session_.lend_qstats(std::move(held));
  else session_.lend_cstats(std::move(held));
}

void KestrovaGUI::render_desc_widgets() {
  auto* t = tab(NavOption::DESC);
  if (!t) {
    build_tab(NavOption::DESC);
    t = tab(NavOption::DESC);
    t->show();
    std::weak_ptr<bool> weak = alive_;
    // The new tab is shown first and gets its variables 100 ms later from the event loop. It is
    // looked up again then, because destroy_tabs may have removed it in the meantime.
    t->frame().after(100, [this, weak] {
      if (!weak.lock()) return;
      if (auto* d = tab(NavOption::DESC)) d->update_vars(session_.desc_vars());
    });
  } else {
    t->show();
    t->update_vars(loading_ == NavOption::DESC ? session_.desc_vars() : session_.variables());
  }
}

// Builds the selected tab if it is missing, otherwise refreshes it from the session. A standard
// exception on the way is logged and shown as a message, so it does not leave the event handler.
void KestrovaGUI::update_content_frame() {
  try {
    switch (navbar_) {
      case NavOption::DESC:
        // Starts the calculation only if it is neither done nor running; coming back to the tab
        // during a run draws what is there instead of starting a second one.
        if (!session_.generated_descriptive() && loading_ != NavOption::DESC) start_descriptives();
        else render_desc_widgets();
        break;
      case NavOption::QSTAT:
        if (auto* t = tab(NavOption::QSTAT)) {
          t->show();
          // The session reads the tab's own list: what a Remove in the tab's view left.
          t->init_stats(session_.qstats());
        } else {
          build_tab(NavOption::QSTAT);
          tab(NavOption::QSTAT)->show();
          tk::Interp::get().update_idletasks();
        }
        break;
      case NavOption::CSTAT:
        if (auto* t = tab(NavOption::CSTAT)) {
          // The tab owns the list while it is built (batches append to it, Clean All empties it).
          t->update_variables(session_.variables());
          t->refresh_stats(session_.cstats());
          t->show();
        } else {
          build_tab(NavOption::CSTAT);
          tab(NavOption::CSTAT)->show();
          // Without results there is nothing to draw. Otherwise drawing waits 50 ms, and both the
          // window and the tab are checked again when the timer fires.
          if (!session_.cstats().empty()) {
            std::weak_ptr<bool> weak = alive_;
            tab(NavOption::CSTAT)->frame().after(50, [this, weak] {
              if (weak.lock())
                if (auto* c = tab(NavOption::CSTAT)) c->draw_content();
            });
          }
        }
        session_.cstats_generated();
        break;
      case NavOption::MCORR:
      case NavOption::PCOMB: {
        if (auto* t = tab(navbar_)) {
          t->show();
          t->refresh(session_.desc_vars(), session_.qstats(), session_.cstats());
        } else {
          build_tab(navbar_);
          auto* nt = tab(navbar_);
          nt->show();
          // A new tab takes up the state kept in the session, for instance by refresh_language
          // before it destroyed the old tab; an empty state leaves the tab as built.
          const auto& state = navbar_ == NavOption::MCORR ? session_.mcorr_state() : session_.pcomb_state();
          if (!state.empty()) nt->set_state(state);
        }
        break;
      }
    }
    rewire_wheel(navbar_);
  } catch (const std::exception& e) {
    nav_logger()->error("update_content_frame: unexpected error in nav='{}': {}", nav_value(navbar_), e.what());
    show_message("ERROR", "Navigation", tr("msg_data_load_single", {{"emessage", std::string(e.what())}}));
  }
}

// Wheel bindings are application-wide, so they are removed before the shown tab binds its own. In
// the reverse order the unbinding would also take away the new binding.
void KestrovaGUI::rewire_wheel(NavOption shown) {
  for (auto& t : tabs_)
    if (t) t->unbind_scroll();
  if (auto* t = tab(shown)) t->bind_scroll_wheel();
}

void KestrovaGUI::mark_results_of_changed_data(const std::string& name) {
  // The results are not computed again: each one computed on the variable says that its data
  // changed since, wherever it is shown, exported or saved.
  std::size_t marked = 0;
  // Null entries are skipped, and a result counts only if mark_data_changed reports true for it.
  const auto mark = [&](const ResultList& list) {
    for (const auto& r : list)
      if (r && r->mark_data_changed(name)) ++marked;
  };
  mark(session_.qstats());
  mark(session_.cstats());
  nav_logger()->info("mark_results_of_changed_data: {} result(s) computed on '{}' marked", marked, name);
}

void KestrovaGUI::on_stats_updated(const ResultList& new_stats) {
  // The list is adopted first, because the family is then worked out from the session's results.
  if (session_.adopt_qstats(new_stats)) update_title();
  follow_results_in_family();
}

void KestrovaGUI::follow_results_in_family() {
  // A removed result leaves the family at once, whether the tab is built or not: a result run
  // again later under its key is a new one, which the user has not ticked.
  if (auto* t = tab(NavOption::MCORR)) t->refresh(session_.desc_vars(), session_.qstats(), session_.cstats());
  else
    session_.keep_mcorr_state(
        MultipleComparisonsModel::state_over(session_.mcorr_state(), session_.qstats(), session_.cstats()));
}

// An error in one tab must not keep the others from going, so it is swallowed. The slot is emptied
// either way, and the next visit to the tab builds it anew.
void KestrovaGUI::destroy_tabs() {
  for (auto& t : tabs_) {
    if (!t) continue;
    try {
      t->hide();
      t->destroy();
    } catch (...) {
    }
    t.reset();
  }
}

// Tabs are rebuilt in the new language rather than relabelled: their state and results go to the
// session, the tabs are destroyed, and the selected one is built again. The others follow when
// they are next selected.
void KestrovaGUI::refresh_language() {
  tk::set_dialog_language(get_language());
  top_bar_->relabel(session_.data_open());
  if (!navigation_is_on_) {
    cleanup_welcome_screen();
    intro_build();
    reopen_settings_later();
    return;
  }
  for (NavOption nav : kNavOptions) nav_buttons_[static_cast<int>(nav)]->configure({{"-text", tr(nav_title_key(nav))}});
  // Both states must be read while the tabs still exist; update_content_frame hands them to the
  // new tabs.
  if (auto* m = tab(NavOption::MCORR)) session_.keep_mcorr_state(m->get_state());
  if (auto* p = tab(NavOption::PCOMB)) session_.keep_pcomb_state(p->get_state());
  // The session may still be reading lists lent by the tabs, so it takes the results over before
  // destroy_tabs removes their owners.
  session_.keep_results();
  destroy_tabs();
  update_content_frame();
  reopen_settings_later();
}

}  // namespace tvx::gui
