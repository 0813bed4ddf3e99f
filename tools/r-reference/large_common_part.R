#!/usr/bin/env Rscript
# Reference values for data whose values share a large common part and still vary: integer epoch
# milliseconds and microseconds, seconds with six decimals, values near 1e12 with three decimals.
# Each set is written as the cells of a CSV file; R reads the same cells as doubles, takes the
# common part off (exact: every value lies within a factor of two of it) and runs the test on the
# offset-free values, which the program must match on the values as they are. Written to
# tests/data/stats/large_common_part_reference.json; every entry names the R call.
# The large paired set (120,000 pairs) is given by its formula, not by its cells:
#   before_i = 1760000000000 + 29 i,  after_i = before_i + ((3 i) mod 7) - 3 + (i mod 90 == 0),
#   i = 0 .. 119999.
# Run from the repository root:  Rscript tools/r-reference/large_common_part.R
# Needs r-base-core and r-cran-jsonlite.
suppressPackageStartupMessages(library(jsonlite))

cases <- list()
add <- function(x) cases[[length(cases) + 1]] <<- x
int_cells <- function(v) sprintf("%.0f", v)
jitter <- function(n, k, m) ((seq_len(n) * k) %% m) - (m - 1) / 2  # a fixed spread of whole units

# Paired t test of epoch milliseconds, by formula.
i <- 0:119999
before <- 1760000000000 + 29 * i
after <- before + ((3 * i) %% 7) - 3 + (i %% 90 == 0)
off <- 1760000000000
pt <- t.test(before - off, after - off, paired = TRUE)
wx <- wilcox.test(before - off, after - off, paired = TRUE, exact = FALSE)
add(list(name = "paired_epoch_ms", test = "Paired T-Test Analysis",
         call = "t.test(before - 1.76e12, after - 1.76e12, paired = TRUE); wilcox.test(..., paired = TRUE, exact = FALSE)",
         n = length(i), sum_difference = sum(after - before), t = unname(pt$statistic), p = pt$p.value,
         df = unname(pt$parameter), wilcoxon_p = wx$p.value,
         d = mean(before - after) / sd(before - after)))

# Repeated measures over three clocks that do not differ: 40 events in epoch milliseconds.
n <- 40
event <- 1760000000000 + 86400000 * (0:(n - 1)) + 12345
rm_y <- c(event + jitter(n, 5, 7), event + jitter(n, 3, 7), event + jitter(n, 6, 7))
# The events lie days apart: each is taken about its own first clock's value (exact), which leaves
# the condition and error strata as they are and keeps aov's QR clear of the events' spread.
rm_d <- data.frame(y = rm_y - rep(event + jitter(n, 5, 7), 3), clock = factor(rep(c("c1", "c2", "c3"), each = n)),
                   event = factor(rep(1:n, 3)))
rm_s <- summary(aov(y ~ clock + Error(event / clock), data = rm_d))[["Error: event:clock"]][[1]]
add(list(name = "rm_epoch_ms_clocks", test = "Repeated Measures ANOVA",
         call = "summary(aov(y - y[clock == c1 of the event] ~ clock + Error(event / clock)))",
         cells = list(y = int_cells(rm_y), clock = as.character(rm_d$clock), event = as.character(rm_d$event)),
         f = rm_s[["F value"]][1], p = rm_s[["Pr(>F)"]][1]))

# One-way ANOVA of three groups of microsecond timestamps 10 us apart, and the t test of two.
base_us <- 1700000000000000
g_y <- c(base_us + jitter(10, 3, 11), base_us + 10 + jitter(10, 7, 9), base_us + 20 + jitter(10, 3, 7))
g <- rep(c("a", "b", "c"), each = 10)
off_us <- 1700000000000000
aov_s <- summary(aov(y ~ g, data = data.frame(y = g_y - off_us, g = factor(g))))[[1]]
add(list(name = "anova_us_groups", test = "ANOVA (Analysis of Variance)", call = "summary(aov(y - 1.7e15 ~ g))",
         cells = list(y = int_cells(g_y), g = g), f = aov_s[["F value"]][1], p = aov_s[["Pr(>F)"]][1]))
ab <- g %in% c("a", "b")
tt <- t.test(g_y[g == "a"] - off_us, g_y[g == "b"] - off_us)
add(list(name = "ttest_us_groups", test = "T-Test", call = "t.test(a - 1.7e15, b - 1.7e15)",
         cells = list(y = int_cells(g_y[ab]), g = g[ab]), t = unname(tt$statistic), p = tt$p.value,
         df = unname(tt$parameter)))

# Seconds with six decimals: two groups of event times 40 us apart.
sec_cells <- c(sprintf("1700000000.%06d", 500000 + jitter(12, 5, 13) * 7),
               sprintf("1700000000.%06d", 500040 + jitter(12, 7, 11) * 6))
sec <- as.numeric(sec_cells) - 1700000000
sg <- rep(c("a", "b"), each = 12)
ts <- t.test(sec[sg == "a"], sec[sg == "b"])
add(list(name = "ttest_seconds_six_decimals", test = "T-Test", call = "t.test(a - 1.7e9, b - 1.7e9) on the cells read",
         cells = list(y = sec_cells, g = sg), t = unname(ts$statistic), p = ts$p.value, df = unname(ts$parameter)))

# A regression of microsecond arrival times on the hop count.
hop <- rep(1:10, 3)
arrival <- base_us + 8 * hop + jitter(30, 7, 9)
fit_line <- function(name, call, cells, x, y) {
  s <- summary(lm(y ~ x))
  cf <- coef(s)
  add(list(name = name, test = "Simple Linear Regression", call = call, cells = cells,
           slope = cf[2, 1], slope_se = cf[2, 2], slope_t = cf[2, 3], slope_p = cf[2, 4], r_squared = s$r.squared,
           sigma = s$sigma))
}
fit_line("regression_us_on_hops", "summary(lm(arrival - 1.7e15 ~ hop))",
         list(arrival_us = int_cells(arrival), hop = as.character(hop)), hop, arrival - off_us)

# A 1 kHz sampler's microsecond timestamps on their index.
idx <- 0:49
stamp <- base_us + 1000 * idx + jitter(50, 7, 21)
fit_line("regression_sampler_us", "summary(lm(stamp - 1.7e15 ~ index))",
         list(stamp_us = int_cells(stamp), index = as.character(idx)), idx, stamp - off_us)

# Women's heights on their weights written at 1e12 with three decimals.
w_cells <- sprintf("%.3f", 1e12 + women$weight)
fit_line("regression_women_1e12", "summary(lm(height ~ I(weight_cells - 1e12)))",
         list(height = as.character(women$height), weight = w_cells), as.numeric(w_cells) - 1e12, women$height)

writeLines(toJSON(list(source = "tools/r-reference/large_common_part.R", cases = cases), auto_unbox = TRUE,
                  digits = NA, pretty = TRUE),
           "tests/data/stats/large_common_part_reference.json")
