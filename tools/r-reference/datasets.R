# Writes the R data sets the test reference values are computed on as CSV fixtures
# (tests/data/datasets/<name>.csv): first row the column names, missing cells empty,
# factors as their labels. Run from the repository root: Rscript tools/r-reference/datasets.R
suppressMessages({ library(MASS); library(survival); library(carData) })
out <- "tests/data/datasets"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
put <- function(df, name) {
  for (j in seq_along(df)) if (is.factor(df[[j]])) df[[j]] <- as.character(df[[j]])
  write.csv(df, file.path(out, paste0(name, ".csv")), row.names = FALSE, na = "")
}
put(datasets::sleep, "sleep")                 # extra, group (1/2), ID: paired design
put(datasets::PlantGrowth, "PlantGrowth")     # weight, group: one-way
put(datasets::ToothGrowth, "ToothGrowth")     # len, supp, dose
put(datasets::warpbreaks, "warpbreaks")       # breaks, wool, tension
put(datasets::InsectSprays, "InsectSprays")   # count, spray: ties, skewed
put(datasets::airquality, "airquality")       # missing values
mt <- datasets::mtcars; mt <- cbind(model = rownames(mt), mt); put(mt, "mtcars")
put(datasets::esoph, "esoph")                 # ordered factors
put(datasets::chickwts, "chickwts")           # unequal groups
put(MASS::survey, "survey")                   # categorical with missing values
put(MASS::cats, "cats")
put(MASS::birthwt, "birthwt")
put(survival::lung, "lung")
put(survival::veteran, "veteran")             # trt, celltype, time, status (0/1), karno, ...: survival
put(carData::OBrienKaiser, "OBrienKaiser")    # treatment, gender, pre/post/fup.1-5: repeated measures, wide
put(carData::Mroz, "Mroz")                    # lfp, k5 (0-3), k618 (0-8): counts whose top levels hold one outcome only
# Indometh in wide form, one row per subject and one column per time (three of the eleven):
# the wide repeated-measures set-up with its subject column selected beside the measurements.
ind <- as.data.frame(Indometh)
ind$Subject <- as.integer(as.character(ind$Subject))
wide <- data.frame(Subject = sort(unique(ind$Subject)))
for (t in c(0.25, 1, 2)) {
  at <- ind[ind$time == t, ]
  wide[[paste0("t", sub(".", "_", as.character(t), fixed = TRUE))]] <- at$conc[order(at$Subject)]
}
put(wide, "indometh_wide")
