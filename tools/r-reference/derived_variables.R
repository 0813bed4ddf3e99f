# Reference values of the set-up frames that build derived variables: the paired-columns frame on
# R's sleep in wide form, the wide-format frame on Indometh in wide form (each with one extreme
# value mid-column that the outlier removal takes out), and the three-dates survival assignment
# on a simulated fixture with gaps and an event date before its start.
# Writes tests/data/workspace/derived_variables_reference.json (data included).
#   Rscript tools/r-reference/derived_variables.R
library(jsonlite)
library(survival)

sig <- function(x) signif(x, 10)

# --- sleep, one column per group, one row per ID ---------------------------------------------------
x <- sleep$extra[sleep$group == 1]
y <- sleep$extra[sleep$group == 2]
x_out <- x
x_out[5] <- 40  # far above the fences: the outlier removal takes out row 5 of group 1
keep <- -5
tt <- t.test(x[keep], y[keep], paired = TRUE)
wt <- suppressWarnings(wilcox.test(x[keep], y[keep], paired = TRUE))
sleep_ref <- list(
  data = list(x = x_out, y = y),
  removed_row = 4,  # from 0
  headers = c("extra 1", "extra 2"),
  calls = c("t.test(x[-5], y[-5], paired = TRUE)", "wilcox.test(x[-5], y[-5], paired = TRUE)"),
  paired_t = list(statistic = sig(unname(tt$statistic)), df = unname(tt$parameter), p = sig(tt$p.value), pairs = 9),
  wilcoxon = list(statistic = unname(wt$statistic), p = sig(wt$p.value), pairs = 9)
)

# --- Indometh, one column per time, one row per subject -------------------------------------------
ind <- as.data.frame(Indometh)
ind$Subject <- as.integer(as.character(ind$Subject))
times <- sort(unique(ind$time))
wide <- sapply(times, function(t) ind$conc[ind$time == t][order(ind$Subject[ind$time == t])])
colnames(wide) <- paste0("t", times)
wide_out <- wide
wide_out[3, 4] <- 30  # subject 3 at the fourth time: far above that column's fences
complete <- wide[-3, ]
fr <- friedman.test(complete)
long <- data.frame(conc = as.vector(complete),
                   time = factor(rep(colnames(complete), each = nrow(complete)), levels = colnames(complete)),
                   Subject = factor(rep(seq_len(nrow(complete)), times = ncol(complete))))
av <- summary(aov(conc ~ time + Error(Subject / time), data = long))
within <- av[["Error: Subject:time"]][[1]]
indometh_ref <- list(
  data = lapply(seq_len(ncol(wide_out)), function(j) wide_out[, j]),
  names = colnames(wide_out),
  removed = list(column = 3, row = 2),  # from 0
  calls = c("friedman.test(wide[-3, ])",
            "summary(aov(conc ~ time + Error(Subject / time), data = long of wide[-3, ]))"),
  friedman = list(statistic = sig(unname(fr$statistic)), df = unname(fr$parameter), p = sig(fr$p.value)),
  rm_anova = list(f = sig(within[["F value"]][1]), df_num = within[["Df"]][1], df_den = within[["Df"]][2],
                  p = sig(within[["Pr(>F)"]][1]), subjects = nrow(complete))
)

# --- three dates -----------------------------------------------------------------------------------
set.seed(20201)
n <- 40
start <- as.Date("2020-01-01") + sample(0:120, n, replace = TRUE)
follow <- sample(20:400, n, replace = TRUE)
has_event <- runif(n) < 0.6
event <- ifelse(has_event, start + pmax(1, round(follow * runif(n))), NA)
event <- as.Date(event, origin = "1970-01-01")
end <- start + follow
group <- rep(c("A", "B"), length.out = n)
# gaps: rows without a start, without any date, an end date only, and an event before its start
start[3] <- NA
start[17] <- NA; event[17] <- NA; end[17] <- NA
event[8] <- NA
event[11] <- start[11] - 5
# the rule: event = start and event present; time = span to the event, else to the end, else 0;
# a row with an event or end date before its start is left out
days_between <- function(a, b) as.numeric(b - a)
months_between <- function(a, b) {
  la <- as.POSIXlt(a); lb <- as.POSIXlt(b)
  12 * (lb$year - la$year) + (lb$mon - la$mon)
}
span <- function(a, b, unit) if (unit == "days") floor(days_between(a, b)) else months_between(a, b)
derive <- function(unit) {
  time <- numeric(n); ev <- logical(n); out <- logical(n)
  for (i in seq_len(n)) {
    s <- start[i]; e <- event[i]; x <- end[i]
    if (!is.na(s) && ((!is.na(e) && e < s) || (!is.na(x) && x < s))) { out[i] <- TRUE; next }
    if (!is.na(s) && !is.na(e)) { ev[i] <- TRUE; time[i] <- span(s, e, unit) }
    else if (!is.na(s) && !is.na(x)) time[i] <- span(s, x, unit)
  }
  list(time = time[!out], event = ev[!out], group = group[!out], left_out = sum(out))
}
survival_of <- function(unit) {
  d <- derive(unit)
  fit <- survfit(Surv(d$time, d$event) ~ 1, conf.type = "log-log")
  byg <- survdiff(Surv(d$time, d$event) ~ d$group)
  med <- quantile(fit, 0.5)
  list(unit = unit, left_out = d$left_out, n = length(d$time), events = sum(d$event),
       time = d$time, event = d$event,
       median = sig(unname(med$quantile)), median_lower = sig(unname(med$lower)),
       median_upper = sig(unname(med$upper)),
       logrank_chi2 = sig(byg$chisq), logrank_p = sig(pchisq(byg$chisq, 1, lower.tail = FALSE)))
}
fmt <- function(d) ifelse(is.na(d), "", format(d, "%Y-%m-%d"))
dates_ref <- list(
  data = list(start = fmt(start), event = fmt(event), end = fmt(end), group = group),
  calls = c("survfit(Surv(time, event) ~ 1, conf.type = \"log-log\") with quantile(fit, 0.5)",
            "survdiff(Surv(time, event) ~ group)"),
  days = survival_of("days"),
  months = survival_of("months")
)

dir.create("tests/data/workspace", showWarnings = FALSE, recursive = TRUE)
write_json(list(sleep = sleep_ref, indometh = indometh_ref, three_dates = dates_ref),
           "tests/data/workspace/derived_variables_reference.json", auto_unbox = TRUE, digits = NA, pretty = TRUE,
           na = "null")
