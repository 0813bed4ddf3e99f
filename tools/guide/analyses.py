#!/usr/bin/env python3
"""Writes the analysis pages of the guide, docs/{en,de}/analyses/: an index and one page per
analysis (named by its explanation key without "explain_"), in both languages, from the tables below.
Edit the tables, then run: tools/guide/analyses.py. With --check it writes nothing and names the
committed pages that differ from what the tables write (a test runs it so)."""
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# anchor, English name, German name, question (en, de), roles (en, de), assumptions (en, de)
A = [
 ("chi_squared", "Chi-Squared Test", "Chi-Quadrat-Test",
  "Are two categorical variables related (is the share of one variable's values the same in every group of the other)?",
  "Hängen zwei kategoriale Variablen zusammen (sind die Anteile der einen in jeder Gruppe der anderen gleich)?",
  "two categorical or binary variables", "zwei kategoriale oder binäre Variablen",
  "independent observations; expected counts of at least 5 in most cells (otherwise read the result with care)",
  "unabhängige Beobachtungen; erwartete Häufigkeiten von mindestens 5 in den meisten Zellen"),
 ("ttest", "T-Test", "t-Test",
  "Do the means of a continuous outcome differ between two groups?",
  "Unterscheiden sich die Mittelwerte eines stetigen Merkmals zwischen zwei Gruppen?",
  "outcome: continuous; groups: binary", "Zielgröße: stetig; Gruppen: binär",
  "roughly normal values in each group (or large groups); independent observations; Welch's form does not need equal variances",
  "annähernd normalverteilte Werte je Gruppe (oder große Gruppen); unabhängige Beobachtungen; die Welch-Form braucht keine gleichen Varianzen"),
 ("mann_whitney", "Mann-Whitney U Test", "Mann-Whitney-U-Test",
  "Does one of two groups tend to have higher values than the other?",
  "Hat eine von zwei Gruppen tendenziell höhere Werte als die andere?",
  "outcome: continuous or ordinal; groups: binary", "Zielgröße: stetig oder ordinal; Gruppen: binär",
  "independent observations; no normality needed", "unabhängige Beobachtungen; keine Normalverteilung nötig"),
 ("anova", "ANOVA (Analysis of Variance)", "Varianzanalyse (ANOVA)",
  "Do the means of a continuous outcome differ between three or more groups?",
  "Unterscheiden sich die Mittelwerte eines stetigen Merkmals zwischen drei oder mehr Gruppen?",
  "outcome: continuous; groups: categorical", "Zielgröße: stetig; Gruppen: kategorial",
  "roughly normal values in each group; similar variances (Levene's test, centred on the median); independent observations",
  "annähernd normalverteilte Werte je Gruppe; ähnliche Varianzen (Levene-Test, am Median zentriert); unabhängige Beobachtungen"),
 ("kruskal", "Kruskal-Wallis H Test", "Kruskal-Wallis-H-Test",
  "Do three or more groups differ in their typical values, compared by ranks?",
  "Unterscheiden sich drei oder mehr Gruppen in ihren typischen Werten (über Ränge verglichen)?",
  "outcome: continuous or ordinal; groups: categorical", "Zielgröße: stetig oder ordinal; Gruppen: kategorial",
  "independent observations; no normality needed", "unabhängige Beobachtungen; keine Normalverteilung nötig"),
 ("pearson", "Pearson Correlation Test", "Pearson-Korrelationstest",
  "Do two continuous variables rise and fall together along a straight line?",
  "Steigen und fallen zwei stetige Variablen gemeinsam entlang einer Geraden?",
  "two continuous variables", "zwei stetige Variablen",
  "a linear relationship; roughly normal values; no strong outliers", "linearer Zusammenhang; annähernd normalverteilte Werte; keine starken Ausreißer"),
 ("spearman", "Spearman Correlation Test", "Spearman-Korrelationstest",
  "Do two variables tend to rise and fall together (in any monotonic way)?",
  "Steigen und fallen zwei Variablen tendenziell gemeinsam (monoton, nicht unbedingt linear)?",
  "two continuous or ordinal variables", "zwei stetige oder ordinale Variablen",
  "a monotonic relationship; no normality needed", "monotoner Zusammenhang; keine Normalverteilung nötig"),
 ("kaplan_meier", "Kaplan-Meier Analysis", "Kaplan-Meier-Analyse",
  "How does the share of subjects without the event fall over time, and does it differ between groups?",
  "Wie nimmt der Anteil der Fälle ohne Ereignis über die Zeit ab, und unterscheidet er sich zwischen Gruppen?",
  "time: continuous; event: binary (1 = event, 0 = censored; any other value is refused, so recode a 1/2 coding such as R's lung data to 0/1 first); groups: optional, categorical",
  "Zeit: stetig; Ereignis: binär (1 = Ereignis, 0 = zensiert; jeder andere Wert wird abgelehnt, eine Kodierung 1/2 wie in Rs lung-Daten also vorher in 0/1 umkodieren); Gruppen: optional, kategorial",
  "censoring unrelated to the outcome; independent subjects", "Zensierung unabhängig vom Ergebnis; unabhängige Fälle"),
 ("wilcoxon", "Wilcoxon Signed-Rank Test", "Wilcoxon-Vorzeichen-Rang-Test",
  "Did paired values change between two conditions (before and after), compared by ranks?",
  "Haben sich gepaarte Werte zwischen zwei Bedingungen (vorher und nachher) verändert (über Ränge verglichen)?",
  "two continuous measurements of the same subjects", "zwei stetige Messungen derselben Fälle",
  "paired observations; symmetric differences; no normality needed", "gepaarte Beobachtungen; symmetrische Differenzen; keine Normalverteilung nötig"),
 ("paired_ttest", "Paired T-Test Analysis", "Gepaarter t-Test",
  "Did the mean change between two conditions measured on the same subjects?",
  "Hat sich der Mittelwert zwischen zwei Bedingungen an denselben Fällen verändert?",
  "two continuous measurements of the same subjects", "zwei stetige Messungen derselben Fälle",
  "roughly normal differences", "annähernd normalverteilte Differenzen"),
 ("manova", "MANOVA (Multivariate Analysis of Variance)", "MANOVA (mehrfaktorielle Varianzanalyse)",
  "How do several categorical factors and all their interactions affect one continuous outcome?",
  "Wie wirken mehrere kategoriale Faktoren und alle ihre Wechselwirkungen auf ein stetiges Merkmal?",
  "outcome: continuous; factors: two or more categorical variables", "Zielgröße: stetig; Faktoren: zwei oder mehr kategoriale Variablen",
  "roughly normal residuals; similar variances in the cells; enough values per cell", "annähernd normalverteilte Residuen; ähnliche Varianzen in den Zellen; genug Werte je Zelle"),
 ("two_way_anova", "Two-Way ANOVA (Analysis of Variance)", "Zweifaktorielle Varianzanalyse",
  "Do two categorical factors, each and together (interaction), affect a continuous outcome?",
  "Wirken zwei kategoriale Faktoren, jeder für sich und zusammen (Wechselwirkung), auf ein stetiges Merkmal?",
  "outcome: continuous; factors: two categorical variables", "Zielgröße: stetig; Faktoren: zwei kategoriale Variablen",
  "roughly normal residuals; similar variances in the cells", "annähernd normalverteilte Residuen; ähnliche Varianzen in den Zellen"),
 ("repeated_anova", "Repeated Measures ANOVA", "Varianzanalyse mit Messwiederholung",
  "Does a continuous outcome change across three or more conditions measured on the same subjects?",
  "Verändert sich ein stetiges Merkmal über drei oder mehr Bedingungen an denselben Fällen?",
  "the measurements of each condition (continuous), one row per subject", "die Messungen jeder Bedingung (stetig), eine Zeile je Fall",
  "roughly normal values; complete subjects (incomplete ones are left out and counted); with three or more conditions, sphericity (the differences between any two conditions vary alike), which Mauchly's test checks: where it rejects sphericity (p < 0.05), the P-value, the verdict and the report are those of the Greenhouse-Geisser corrected test, and the result says so",
  "annähernd normalverteilte Werte; vollständige Fälle (unvollständige werden ausgelassen und gezählt); bei drei oder mehr Bedingungen Sphärizität (die Differenzen zwischen je zwei Bedingungen streuen gleich), die der Mauchly-Test prüft: verwirft er sie (p < 0,05), sind p-Wert, Urteil und Bericht die des nach Greenhouse-Geisser korrigierten Tests, und das Ergebnis sagt es"),
 ("ancova", "ANCOVA (Analysis of Covariance)", "Kovarianzanalyse (ANCOVA)",
  "Do group means differ once a continuous covariate is taken into account?",
  "Unterscheiden sich Gruppenmittelwerte, wenn eine stetige Kovariate berücksichtigt wird?",
  "outcome: continuous; groups: categorical; covariate: continuous", "Zielgröße: stetig; Gruppen: kategorial; Kovariate: stetig",
  "the same slope of the covariate in every group (checked); roughly normal residuals", "gleiche Steigung der Kovariate in allen Gruppen (geprüft); annähernd normalverteilte Residuen"),
 ("friedman", "Friedman Test Analysis", "Friedman-Test",
  "Do three or more conditions measured on the same subjects differ, compared by ranks within each subject?",
  "Unterscheiden sich drei oder mehr Bedingungen an denselben Fällen (über Ränge innerhalb jedes Falls)?",
  "the measurements of each condition, one row per subject", "die Messungen jeder Bedingung, eine Zeile je Fall",
  "complete subjects; no normality needed", "vollständige Fälle; keine Normalverteilung nötig"),
 ("partial_pearson", "Partial Pearson Correlation Test", "Partieller Pearson-Korrelationstest",
  "Are two continuous variables linearly related once other variables are held constant?",
  "Hängen zwei stetige Variablen linear zusammen, wenn andere Variablen konstant gehalten werden?",
  "two continuous variables; one or more covariates", "zwei stetige Variablen; eine oder mehr Kovariaten",
  "linear relationships; roughly normal residuals", "lineare Zusammenhänge; annähernd normalverteilte Residuen"),
 ("partial_spearman", "Partial Spearman Correlation Test", "Partieller Spearman-Korrelationstest",
  "Are two variables monotonically related once other variables are held constant?",
  "Hängen zwei Variablen monoton zusammen, wenn andere Variablen konstant gehalten werden?",
  "two continuous or ordinal variables; one or more covariates", "zwei stetige oder ordinale Variablen; eine oder mehr Kovariaten",
  "monotonic relationships; no normality needed", "monotone Zusammenhänge; keine Normalverteilung nötig"),
 ("simple_linear_reg", "Simple Linear Regression", "Einfache lineare Regression",
  "How much does the outcome change when the predictor rises by one unit?",
  "Um wie viel ändert sich die Zielgröße, wenn der Prädiktor um eine Einheit steigt?",
  "outcome: continuous; predictor: continuous", "Zielgröße: stetig; Prädiktor: stetig",
  "a linear relationship; roughly normal residuals of constant spread", "linearer Zusammenhang; annähernd normalverteilte Residuen mit gleicher Streuung"),
 ("multiple_linear_reg", "Multiple Linear Regression", "Multiple lineare Regression",
  "How do several predictors together explain a continuous outcome, and which of them matter?",
  "Wie erklären mehrere Prädiktoren gemeinsam ein stetiges Merkmal, und welche davon zählen?",
  "outcome: continuous; predictors: continuous, binary or categorical", "Zielgröße: stetig; Prädiktoren: stetig, binär oder kategorial",
  "linear effects; roughly normal residuals of constant spread; predictors not almost copies of each other", "lineare Effekte; annähernd normalverteilte Residuen mit gleicher Streuung; Prädiktoren keine Beinahe-Kopien voneinander"),
 ("multiple_logreg", "Multiple Logical Regression", "Multiple logistische Regression",
  "Which predictors raise or lower the odds of a yes/no outcome?",
  "Welche Prädiktoren erhöhen oder senken die Chance eines Ja/Nein-Ergebnisses?",
  "outcome: binary; predictors: continuous, binary or categorical", "Zielgröße: binär; Prädiktoren: stetig, binär oder kategorial",
  "independent observations; enough events per predictor; no perfect separation", "unabhängige Beobachtungen; genug Ereignisse je Prädiktor; keine perfekte Trennung"),
 ("multinomial_logreg", "Multiple Multinomial Regression", "Multinomiale logistische Regression",
  "Which predictors change the odds of each category of an outcome with three or more categories?",
  "Welche Prädiktoren verändern die Chancen jeder Kategorie einer Zielgröße mit drei oder mehr Kategorien?",
  "outcome: categorical; predictors: continuous, binary or categorical", "Zielgröße: kategorial; Prädiktoren: stetig, binär oder kategorial",
  "independent observations; enough cases in each category", "unabhängige Beobachtungen; genug Fälle in jeder Kategorie"),
 ("autoprediction", "AutoPrediction", "Automatische Prädiktorauswahl",
  "Which of many candidate variables predict the outcome best?",
  "Welche von vielen Kandidaten sagen die Zielgröße am besten vorher?",
  "outcome: any type; candidates: the other variables", "Zielgröße: beliebig; Kandidaten: die übrigen Variablen",
  "a screening tool: confirm the chosen predictors with a regression", "ein Suchwerkzeug: die gewählten Prädiktoren mit einer Regression bestätigen"),
 ("scheirer_ray_hare", "Scheirer-Ray-Hare Test", "Scheirer-Ray-Hare-Test",
  "Do two factors, each and together, affect an outcome, compared by ranks?",
  "Wirken zwei Faktoren, jeder für sich und zusammen, auf ein Merkmal (über Ränge verglichen)?",
  "outcome: continuous or ordinal; factors: two categorical variables", "Zielgröße: stetig oder ordinal; Faktoren: zwei kategoriale Variablen",
  "no normality needed; enough values per cell", "keine Normalverteilung nötig; genug Werte je Zelle"),
 ("theil_sen", "Theil-Sen Regression", "Theil-Sen-Regression",
  "Is there a consistent rising or falling trend of the outcome with the predictor, robust to outliers?",
  "Gibt es einen beständigen steigenden oder fallenden Trend, robust gegen Ausreißer?",
  "outcome: continuous; predictor: continuous", "Zielgröße: stetig; Prädiktor: stetig",
  "no normality needed; robust to outliers", "keine Normalverteilung nötig; robust gegen Ausreißer"),
 ("roc_curve", "ROC Curve Analysis", "ROC-Kurven-Analyse",
  "How well does a score separate two classes, and what is the best cut-off?",
  "Wie gut trennt ein Wert zwei Klassen, und welcher Schwellenwert ist der beste?",
  "score: continuous; class: binary", "Wert: stetig; Klasse: binär",
  "independent observations", "unabhängige Beobachtungen"),
 ("shapiro_wilk", "Normality Test (Shapiro-Wilk)", "Normalverteilungstest (Shapiro-Wilk)",
  "Do the values of a continuous variable follow a normal distribution, overall and within each group?",
  "Folgen die Werte einer stetigen Variable einer Normalverteilung, insgesamt und je Gruppe?",
  "variable: continuous; groups: optional, categorical", "Variable: stetig; Gruppen: optional, kategorial",
  "a significant result rejects normality", "ein signifikantes Ergebnis verwirft die Normalverteilung"),
 ("kendall_w", "Kendall's W (Coefficient of Concordance)", "Kendalls W (Konkordanzkoeffizient)",
  "Do three or more raters or methods rank the same subjects in the same order?",
  "Ordnen drei oder mehr Bewerter oder Methoden dieselben Fälle in derselben Reihenfolge?",
  "three or more ratings of the same subjects, one row per subject", "drei oder mehr Bewertungen derselben Fälle, eine Zeile je Fall",
  "complete subjects", "vollständige Fälle"),
 ("cohen_kappa", "Cohen's Kappa (Pairwise Agreement)", "Cohens Kappa (paarweise Übereinstimmung)",
  "Do two raters or methods put subjects in the same category more often than chance would?",
  "Ordnen zwei Bewerter oder Methoden Fälle häufiger gleich ein, als der Zufall erwarten lässt?",
  "two categorical ratings of the same subjects", "zwei kategoriale Bewertungen derselben Fälle",
  "the same categories for both ratings", "dieselben Kategorien für beide Bewertungen"),
 ("fleiss_kappa", "Fleiss' Kappa (Multi-Rater Agreement)", "Fleiss' Kappa (Übereinstimmung mehrerer Bewerter)",
  "How well do three or more raters or methods agree overall, beyond chance?",
  "Wie gut stimmen drei oder mehr Bewerter oder Methoden insgesamt überein, über den Zufall hinaus?",
  "three or more categorical ratings of the same subjects", "drei oder mehr kategoriale Bewertungen derselben Fälle",
  "the same categories for all ratings", "dieselben Kategorien für alle Bewertungen"),
 ("percent_agreement", "Percent Agreement (OPA/PPA/NPA)", "Prozentuale Übereinstimmung (OPA/PPA/NPA)",
  "How often do two methods give the same answer, overall and on positive and negative cases?",
  "Wie oft geben zwei Methoden dieselbe Antwort, insgesamt und bei positiven und negativen Fällen?",
  "two binary ratings of the same subjects (a method and a reference)", "zwei binäre Bewertungen derselben Fälle (Methode und Referenz)",
  "descriptive: no p-value", "beschreibend: kein p-Wert"),
]

# The set-up panel of Custom Statistics: its frames, then the roles of its first frame, each a
# translation key or (for labels the interface shows only in English) a plain text.
FOUR = ["lbl_one_to_one", "lbl_multiple_to_one", "lbl_one_to_multiple", "lbl_multiple_to_multiple"]
PANEL = {
 "chi_squared": (FOUR, ["lbl_category_1", "lbl_category_2"]),
 "ttest": (FOUR, ["lbl_variable", "lbl_category"]),
 "mann_whitney": (FOUR, ["lbl_variable", "lbl_category"]),
 "anova": (FOUR, ["lbl_variable", "lbl_category"]),
 "kruskal": (FOUR, ["lbl_variable", "lbl_category"]),
 "pearson": (FOUR, ["lbl_variable_1", "lbl_variable_2"]),
 "spearman": (FOUR, ["lbl_variable_1", "lbl_variable_2"]),
 "simple_linear_reg": (FOUR, ["lbl_variable_1", "lbl_variable_2"]),
 "kaplan_meier": (["lbl_one_to_one", "lbl_one_to_multiple"], []),
 "wilcoxon": (["lbl_one_to_one", "lbl_multiple_to_one", "lbl_multiple_label"], ["lbl_variable", "lbl_repeat_category"]),
 "paired_ttest": (["lbl_one_to_one", "lbl_multiple_to_one", "lbl_multiple_label"], ["lbl_variable", "lbl_repeat_category"]),
 "repeated_anova": (["lbl_one_to_one", "lbl_multiple_to_one", "lbl_wide_repeated"], ["lbl_variable", "lbl_repeat_category"]),
 "friedman": (["lbl_one_to_one", "lbl_multiple_to_one", "lbl_wide_repeated"], ["lbl_variable", "lbl_repeat_category"]),
 "manova": (["lbl_one_to_multiple"], ["lbl_variable", "lbl_category_select_all"]),
 "two_way_anova": (["lbl_one_to_multiple", "lbl_multiple_to_multiple"], ["lbl_variable", "lbl_category_1", "lbl_category_2"]),
 "ancova": (["lbl_one_to_multiple", "lbl_multiple_to_multiple"], ["lbl_variable", "lbl_covariant", "lbl_category"]),
 "partial_pearson": (["lbl_one_to_one"], ["lbl_variable_1", "lbl_variable_2", "lbl_covariant_star"]),
 "partial_spearman": (["lbl_one_to_one"], ["lbl_variable_1", "lbl_variable_2", "lbl_covariant_star"]),
 "multiple_linear_reg": (["lbl_one_to_multiple"], ["lbl_variable", "lbl_category_select_all"]),
 "multiple_logreg": (["lbl_one_to_multiple"], ["lbl_variable", "lbl_category_select_all"]),
 "multinomial_logreg": (["lbl_one_to_multiple"], ["lbl_variable", "lbl_category_select_all"]),
 "autoprediction": ([], []),
 "scheirer_ray_hare": (["lbl_one_outcome_two_factors", "lbl_all_outcomes_two_factors"], ["lbl_outcome", "lbl_factor_1", "lbl_factor_2"]),
 "theil_sen": (["lbl_one_to_one", "lbl_multiple_predictors_to_one"], ["lbl_predictor_x", "lbl_outcome_y"]),
 "roc_curve": (["lbl_one_to_one"], ["lbl_score_continuous", "lbl_outcome_binary"]),
 "shapiro_wilk": (["Single variable (no grouping)", "lbl_one_to_one", "lbl_multiple_to_one"], ["lbl_variable", "lbl_group"]),
 "kendall_w": (["All selected continuous variables ({n} raters)", "All other raters, also broken down per group"], ["Grouping:", "Raters:"]),
 "cohen_kappa": (["lbl_one_to_one", "lbl_multiple_to_one", "lbl_multiple_to_multiple"], ["Rater 1:", "Rater 2:"]),
 "fleiss_kappa": (["All selected categorical/binary variables ({n} raters)", "All other raters, also broken down per group"], ["Grouping:", "Raters:"]),
 "percent_agreement": (["lbl_one_to_one", "lbl_multiple_to_one", "lbl_multiple_to_multiple"], ["Rater 1:", "Rater 2:"]),
}

# The figure kinds a result offers (the names as the figure list shows them), the first drawn first.
CORR = ["ScatterPlot + Trendline", "Scatter + Marginals", "Hexbin Density", "2D KDE Contour", "Residual Plot"]
TWO_FACTOR = ["Grouped Mean Bars", "Interaction Plot", "Means Heatmap"]
FIGS = {
 "chi_squared": ["Stack Bar - (%)", "Stack Bar", "Contingency Heatmap", "Mosaic Plot"],
 "ttest": ["Means Bar", "Means ErrorBar", "Means Line", "Box + Points", "Violin + Points", "Raincloud"],
 "mann_whitney": ["Multi-Boxplot", "Multi-Violin", "Multi-Strip Plot", "ECDF per Group", "Raincloud"],
 "anova": ["Means Bar", "Multi-Boxplot", "Multi-Violin", "Means ErrorBar", "Multi-Strip Plot", "ECDF per Group", "Raincloud"],
 "kruskal": ["Multi-Boxplot", "Multi-Violin", "Multi-Strip Plot", "ECDF per Group", "Raincloud"],
 "pearson": CORR, "spearman": CORR, "partial_pearson": CORR, "partial_spearman": CORR,
 "simple_linear_reg": CORR, "theil_sen": CORR,
 "kaplan_meier": ["Kaplan-Meier", "Kaplan-Meier (reversed)", "Cumulative Hazard", "Log-Log Plot"],
 "wilcoxon": ["Multi-Boxplot", "Box + Points", "Violin + Points", "Raincloud", "Spaghetti Plot"],
 "paired_ttest": ["Means Line", "Means ErrorBar", "Box + Points", "Violin + Points", "Raincloud", "Spaghetti Plot"],
 "manova": ["Multi-Group Mean Bars", "Radar Chart", "Parallel Coordinates", "Scatter Matrix"],
 "two_way_anova": TWO_FACTOR, "scheirer_ray_hare": TWO_FACTOR,
 "repeated_anova": ["Means Line", "Means ErrorBar", "Multi-Boxplot", "Box + Points", "Violin + Points", "Raincloud", "Spaghetti Plot"],
 "ancova": ["Group Scatter", "Adjusted Means Bar", "Interaction Lines"],
 "friedman": ["Multi-Boxplot", "Means Line", "Multi-Strip Plot", "ECDF per Group", "Raincloud"],
 "multiple_linear_reg": ["Multi-Regression Scatter", "Coefficient Forest Plot", "Actual vs Predicted", "Residual vs Fitted"],
 "multiple_logreg": ["Multi-Logistic-Regression Scatter", "Odds Ratio Forest Plot", "Probability Distribution", "Model ROC Curve"],
 "multinomial_logreg": ["Multinomial Logistic Regression", "Coefficient Heatmap", "Probability Bar Chart"],
 "autoprediction": ["Predictor Forest Plot", "Method Score Heatmap", "Importance Bar Chart"],
 "roc_curve": ["ROC Curve", "Precision-Recall Curve", "Lift Chart"],
 "shapiro_wilk": ["Q-Q Plot", "Histogram + Normal Curve", "Multi-Boxplot", "Multi-Distribution Plot"],
 "kendall_w": ["Rank Concordance Lines", "Agreement Matrix Heatmap"],
 "cohen_kappa": ["Contingency Heatmap", "Mosaic Plot", "Stack Bar - (%)", "Stack Bar", "Group Bar"],
 "fleiss_kappa": ["Kappa Forest Plot", "Agreement Matrix Heatmap"],
 "percent_agreement": ["Agreement Metric Bars", "Contingency Heatmap", "Stack Bar - (%)", "Group Bar"],
}

# The Variable Test's grade: every analysis is red below 10 values; then "np" (no normality
# assumption: green), "model" (yellow when a continuous variable is not normal), an anchor (yellow
# when not normal, naming that analysis instead), or "any" (green).
NONPARAMETRIC = {"mann_whitney", "kruskal", "spearman", "wilcoxon", "friedman", "chi_squared", "kaplan_meier",
                 "partial_spearman", "multiple_logreg", "multinomial_logreg", "scheirer_ray_hare", "theil_sen",
                 "roc_curve", "shapiro_wilk", "kendall_w", "cohen_kappa", "fleiss_kappa", "percent_agreement"}
ALTERNATIVE = {"ttest": "mann_whitney", "paired_ttest": "wilcoxon", "anova": "kruskal", "two_way_anova": "scheirer_ray_hare",
               "repeated_anova": "friedman", "pearson": "spearman", "partial_pearson": "partial_spearman",
               "simple_linear_reg": "theil_sen"}
MODEL = {"manova", "multiple_linear_reg", "ancova"}

# What the result holds (en, de), as the driver's numbers show it.
RESULT = {
 "chi_squared": ("The table of counts, the chi-squared statistic (with Yates' correction on a 2 x 2 table) with its degrees of freedom and p-value, Cohen's w as effect size, the power, and the number of further cases a power of 0.8 would need.",
                 "Die Kreuztabelle der Häufigkeiten, die Chi-Quadrat-Statistik (bei einer Vierfeldertafel mit Yates-Korrektur) mit Freiheitsgraden und p-Wert, Cohens w als Effektstärke, die Teststärke und die Zahl weiterer Fälle, die eine Teststärke von 0,8 bräuchte."),
 "ttest": ("The count, mean, standard deviation and 95 % interval of each group, the mean difference, Welch's t with its degrees of freedom and p-value, Cohen's d as effect size, and the power. When the groups do not vary within, the effect size reads \"unbounded (no variation within the groups)\" and its power is 1.00.",
           "Anzahl, Mittelwert, Standardabweichung und 95-%-Intervall je Gruppe, die mittlere Differenz, Welchs t mit Freiheitsgraden und p-Wert, Cohens d als Effektstärke und die Teststärke. Schwanken die Gruppen in sich nicht, lautet die Effektstärke „unbegrenzt (keine Streuung innerhalb der Gruppen)“ und ihre Teststärke 1.00."),
 "mann_whitney": ("The count, median and interquartile range of each group, the U statistic with its z and p-value, the rank-biserial correlation as effect size, and the power.",
                  "Anzahl, Median und Interquartilsabstand je Gruppe, die U-Statistik mit z und p-Wert, die Rang-biseriale Korrelation als Effektstärke und die Teststärke."),
 "anova": ("The count, mean, standard deviation and 95 % interval of each group, the F statistic with both degrees of freedom and the p-value, Levene's test of equal variances, Cohen's f as effect size, the power, and the post-hoc table of pairs. When the groups do not vary within, the effect size reads \"unbounded (no variation within the groups)\" and its power is 1.00.",
           "Anzahl, Mittelwert, Standardabweichung und 95-%-Intervall je Gruppe, die F-Statistik mit beiden Freiheitsgraden und p-Wert, der Levene-Test auf gleiche Varianzen, Cohens f als Effektstärke, die Teststärke und die Post-hoc-Tabelle der Paare. Schwanken die Gruppen in sich nicht, lautet die Effektstärke „unbegrenzt (keine Streuung innerhalb der Gruppen)“ und ihre Teststärke 1.00."),
 "kruskal": ("The count, median and interquartile range of each group, the H statistic with its degrees of freedom and p-value, eta squared as effect size, the power, and the post-hoc table of pairs. When the groups do not vary within, the effect size reads \"unbounded (no variation within the groups)\" and its power is 1.00.",
             "Anzahl, Median und Interquartilsabstand je Gruppe, die H-Statistik mit Freiheitsgraden und p-Wert, Eta-Quadrat als Effektstärke, die Teststärke und die Post-hoc-Tabelle der Paare. Schwanken die Gruppen in sich nicht, lautet die Effektstärke „unbegrenzt (keine Streuung innerhalb der Gruppen)“ und ihre Teststärke 1.00."),
 "pearson": ("The correlation r with its t statistic, degrees of freedom and p-value, the number of pairs, and the power.",
             "Die Korrelation r mit t-Statistik, Freiheitsgraden und p-Wert, die Anzahl der Paare und die Teststärke."),
 "spearman": ("The rank correlation rho with its t statistic and p-value, the number of pairs, and the power.",
              "Die Rangkorrelation Rho mit t-Statistik und p-Wert, die Anzahl der Paare und die Teststärke."),
 "kaplan_meier": ("For all subjects and for each group: the number of subjects and events, the median survival time with its 95 % interval, the survival estimate over time with its confidence band (log-log) and the survival and event tables; with groups, the log-rank test of all groups and of every pair (Holm's correction), each with its power.",
                  "Für alle Fälle und für jede Gruppe: die Zahl der Fälle und Ereignisse, die mediane Überlebenszeit mit 95-%-Intervall, die Überlebensschätzung über die Zeit mit Konfidenzband (log-log) und die Überlebens- und Ereignistabellen; mit Gruppen der Log-Rank-Test aller Gruppen und jedes Paares (Holm-Korrektur), jeweils mit Teststärke."),
 "wilcoxon": ("The median and interquartile range of both conditions, the number of pairs and of non-zero differences, the signed-rank statistic V with its z and p-value, the matched-pairs rank-biserial correlation and Cohen's dz as effect sizes, and the power.",
              "Median und Interquartilsabstand beider Bedingungen, die Zahl der Paare und der Differenzen ungleich null, die Vorzeichen-Rang-Statistik V mit z und p-Wert, die Rang-biseriale Korrelation gepaarter Werte und Cohens dz als Effektstärken sowie die Teststärke."),
 "paired_ttest": ("The mean, standard deviation and 95 % interval of both conditions, the number of pairs, the t statistic with its degrees of freedom and p-value, Cohen's d of the differences, and the power.",
                  "Mittelwert, Standardabweichung und 95-%-Intervall beider Bedingungen, die Zahl der Paare, die t-Statistik mit Freiheitsgraden und p-Wert, Cohens d der Differenzen und die Teststärke."),
 "manova": ("The table of effects (each factor and each interaction, then the residual) with sums of squares, degrees of freedom, mean squares, F statistic and p-value, R squared, the means of every level, and the post-hoc table of pairs.",
            "Die Tabelle der Effekte (jeder Faktor und jede Wechselwirkung, dann der Rest) mit Quadratsummen, Freiheitsgraden, mittleren Quadraten, F-Statistik und p-Wert, R-Quadrat, die Mittelwerte jeder Stufe und die Post-hoc-Tabelle der Paare."),
 "two_way_anova": ("The table of both factors, their interaction and the residual with sums of squares, degrees of freedom, mean squares, F statistic and p-value, R squared, the mean of every cell, and the post-hoc table of pairs.",
                   "Die Tabelle beider Faktoren, ihrer Wechselwirkung und des Rests mit Quadratsummen, Freiheitsgraden, mittleren Quadraten, F-Statistik und p-Wert, R-Quadrat, der Mittelwert jeder Zelle und die Post-hoc-Tabelle der Paare."),
 "repeated_anova": ("The mean, standard deviation and 95 % interval of each condition, the number of complete subjects (and of those left out), the F statistic with both degrees of freedom and the p-value, with three or more conditions Mauchly's test of sphericity (W and p) and the Greenhouse-Geisser and Huynh-Feldt epsilons with their corrected degrees of freedom and p-values (Huynh-Feldt's epsilon capped at 1, as R does; with the uncorrected test beside them when the corrected one stands), the effect size, the power with the number of subjects a power of 0.8 would need, and the post-hoc table of pairs (only after a significant test, the corrected one where it stands). Sphericity cannot be tested with fewer subjects than conditions, or when a condition follows exactly from the others; the result then says so and gives the uncorrected test.",
                    "Mittelwert, Standardabweichung und 95-%-Intervall jeder Bedingung, die Zahl vollständiger (und ausgelassener) Fälle, die F-Statistik mit beiden Freiheitsgraden und p-Wert, bei drei oder mehr Bedingungen der Mauchly-Test der Sphärizität (W und p) und die Epsilons nach Greenhouse-Geisser und Huynh-Feldt mit ihren korrigierten Freiheitsgraden und p-Werten (das Epsilon nach Huynh-Feldt wie in R auf 1 begrenzt; der unkorrigierte Test daneben, wenn der korrigierte gilt), die Effektstärke, die Teststärke mit der Zahl der Fälle, die eine Teststärke von 0,8 bräuchte, und die Post-hoc-Tabelle der Paare (nur nach einem signifikanten Test, dem korrigierten, wo er gilt). Mit weniger Fällen als Bedingungen, oder wenn sich eine Bedingung genau aus den anderen ergibt, lässt sich die Sphärizität nicht prüfen; das Ergebnis sagt es dann und gibt den unkorrigierten Test."),
 "ancova": ("The table of the group effect, the covariate and the residual with F statistics and p-values, the group means and the means adjusted for the covariate, the test of equal slopes (the group-by-covariate interaction), Levene's test, the Shapiro-Wilk test of the residuals, R squared, the effect size and the power. When the groups do not vary within, the effect size reads \"unbounded (no variation within the groups)\" and its power is 1.00.",
            "Die Tabelle des Gruppeneffekts, der Kovariate und des Rests mit F-Statistiken und p-Werten, die Gruppenmittelwerte und die um die Kovariate bereinigten Mittelwerte, der Test gleicher Steigungen (die Wechselwirkung von Gruppe und Kovariate), der Levene-Test, der Shapiro-Wilk-Test der Residuen, R-Quadrat, die Effektstärke und die Teststärke. Schwanken die Gruppen in sich nicht, lautet die Effektstärke „unbegrenzt (keine Streuung innerhalb der Gruppen)“ und ihre Teststärke 1.00."),
 "friedman": ("The mean, standard deviation and 95 % interval of each condition, the number of complete subjects (and of those left out), the chi-squared statistic with its degrees of freedom and p-value, and the post-hoc table of pairs.",
              "Mittelwert, Standardabweichung und 95-%-Intervall jeder Bedingung, die Zahl vollständiger (und ausgelassener) Fälle, die Chi-Quadrat-Statistik mit Freiheitsgraden und p-Wert und die Post-hoc-Tabelle der Paare."),
 "partial_pearson": ("The partial correlation r with its t statistic, degrees of freedom (n - 2 - the number of covariates) and p-value, the number of complete rows, and the power.",
                     "Die partielle Korrelation r mit t-Statistik, Freiheitsgraden (n - 2 - Zahl der Kovariaten) und p-Wert, die Anzahl vollständiger Zeilen und die Teststärke."),
 "partial_spearman": ("The partial rank correlation with its t statistic, degrees of freedom and p-value, the number of complete rows, and the power.",
                      "Die partielle Rangkorrelation mit t-Statistik, Freiheitsgraden und p-Wert, die Anzahl vollständiger Zeilen und die Teststärke."),
 "simple_linear_reg": ("The intercept and slope with their standard errors, the 95 % interval of the slope, R squared and adjusted R squared, the F test of the model, the residual standard deviation, and the power. When every value of the outcome is the same, the result says \"Note: every value of y is the same, so R², t, F and their p-values cannot be computed.\" and prints none of them as a number; when the model fits a varying outcome exactly, F is infinite, and so is the t of every coefficient clearly away from zero (p = 0); a coefficient at rounding level has no t or p-value.",
                       "Achsenabschnitt und Steigung mit Standardfehlern, das 95-%-Intervall der Steigung, R-Quadrat und korrigiertes R-Quadrat, der F-Test des Modells, die Reststandardabweichung und die Teststärke. Sind alle Werte der Zielgröße gleich, sagt das Ergebnis „Hinweis: Alle Werte von y sind gleich, daher lassen sich R², t, F und ihre p-Werte nicht berechnen.“ und gibt keinen davon als Zahl; trifft das Modell eine schwankende Zielgröße exakt, ist F unendlich, ebenso das t jedes Koeffizienten, der klar von null verschieden ist (p = 0); ein Koeffizient auf Rundungsniveau hat weder t noch p-Wert."),
 "multiple_linear_reg": ("The table of coefficients (estimate, standard error, t, p-value and 95 % interval), R squared and adjusted R squared, the F test of the model, the residual standard deviation, and the power. When every value of the outcome is the same, the result says \"Note: every value of y is the same, so R², t, F and their p-values cannot be computed.\" and prints none of them as a number; when the model fits a varying outcome exactly, F is infinite, and so is the t of every coefficient clearly away from zero (p = 0); a coefficient at rounding level has no t or p-value.",
                         "Die Tabelle der Koeffizienten (Schätzwert, Standardfehler, t, p-Wert und 95-%-Intervall), R-Quadrat und korrigiertes R-Quadrat, der F-Test des Modells, die Reststandardabweichung und die Teststärke. Sind alle Werte der Zielgröße gleich, sagt das Ergebnis „Hinweis: Alle Werte von y sind gleich, daher lassen sich R², t, F und ihre p-Werte nicht berechnen.“ und gibt keinen davon als Zahl; trifft das Modell eine schwankende Zielgröße exakt, ist F unendlich, ebenso das t jedes Koeffizienten, der klar von null verschieden ist (p = 0); ein Koeffizient auf Rundungsniveau hat weder t noch p-Wert."),
 "multiple_logreg": ("The table of coefficients with their odds ratios, standard errors, z statistics, p-values and 95 % intervals, the log-likelihood, AIC and BIC, the likelihood-ratio test of the model, a pseudo R squared, and the power. A categorical predictor is compared against a reference level, which the result names (\"Reference levels: dose = 2.0\"; a variable typed categorical over numbers takes its largest value, as in the linear and multinomial models). When the predictors separate the outcome (one predictor's values above a threshold, the rows of one of its levels, or a combination such as x1 + x2 above a line, all have the same outcome, with or without rows on the split), the coefficients involved have no estimate: the result and the report name the fewest predictors that separate the outcome and show \"not estimable\" in place of their log-odds, odds ratio, interval and p-value, in the text, the table and the odds-ratio forest; the rest of the result stands. The texts say whether the separation is complete (every row fitted at 0 or 1, so no coefficient has an estimate) or quasi-complete (some rows lie on the split). The best predictor is chosen among the predictors' own coefficients that have an estimate, never the intercept, and is named only when its p-value is below 0.05; otherwise the result says \"No predictor reaches significance (p < 0.05).\" and the report \"No predictor reached significance (p < 0.05).\" When no predictor's coefficient has an estimate, the power reads \"not computable\". The check is exact (a linear program), not a reading of the fitted probabilities.",
                    "Die Tabelle der Koeffizienten mit Odds Ratios, Standardfehlern, z-Statistiken, p-Werten und 95-%-Intervallen, Log-Likelihood, AIC und BIC, der Likelihood-Quotienten-Test des Modells, ein Pseudo-R-Quadrat und die Teststärke. Ein kategorialer Prädiktor wird gegen eine Referenzstufe verglichen, die das Ergebnis nennt („Referenzstufen: dose = 2.0“; eine als kategorial typisierte Variable über Zahlen nimmt ihren größten Wert, wie im linearen und im multinomialen Modell). Trennen die Prädiktoren das Ergebnis (haben die Werte eines Prädiktors oberhalb einer Schwelle, die Zeilen einer seiner Stufen oder eine Kombination wie x1 + x2 oberhalb einer Geraden alle dasselbe Ergebnis, mit oder ohne Zeilen auf der Trennlinie), lassen sich die beteiligten Koeffizienten nicht schätzen: Ergebnis und Bericht nennen die wenigsten Prädiktoren, die das Ergebnis trennen, und zeigen an Stelle ihrer Log-Odds, Odds Ratios, Intervalle und p-Werte „nicht schätzbar“, im Text, in der Tabelle und im Odds-Ratio-Forest-Plot; der Rest des Ergebnisses bleibt. Die Texte sagen, ob die Trennung vollständig ist (jede Zeile mit angepasster Wahrscheinlichkeit 0 oder 1, sodass sich kein Koeffizient schätzen lässt) oder quasi-vollständig (einige Zeilen liegen auf der Trennlinie). Der beste Prädiktor wird unter den schätzbaren Koeffizienten der Prädiktoren gewählt, nie unter dem Achsenabschnitt, und nur genannt, wenn sein p-Wert unter 0,05 liegt; sonst sagt das Ergebnis „Kein Prädiktor erreicht Signifikanz (p < 0.05).“ und der Bericht „Kein Prädiktor erreichte Signifikanz (p < 0.05).“ Lässt sich kein Koeffizient eines Prädiktors schätzen, lautet die Teststärke „nicht berechenbar“. Die Prüfung ist exakt (ein lineares Programm), kein Ablesen der angepassten Wahrscheinlichkeiten."),
 "multinomial_logreg": ("For each category against the baseline: the coefficients with standard errors, z statistics and p-values; for the model: the log-likelihood, AIC and BIC, the likelihood-ratio test, a pseudo R squared, and the power. The best predictor is the predictor coefficient (never an intercept) with an estimate and the smallest p-value, named with its category only when that p is below 0.05; otherwise the result and the report say that no predictor reaches significance. A separation of the categories is called complete or quasi-complete as it is, its coefficients read \"not estimable\", and when no predictor's coefficient has an estimate the power reads \"not computable\".",
                       "Für jede Kategorie gegenüber der Basiskategorie: die Koeffizienten mit Standardfehlern, z-Statistiken und p-Werten; für das Modell: Log-Likelihood, AIC und BIC, der Likelihood-Quotienten-Test, ein Pseudo-R-Quadrat und die Teststärke. Der beste Prädiktor ist der schätzbare Koeffizient eines Prädiktors (nie ein Achsenabschnitt) mit dem kleinsten p-Wert und wird mit seiner Kategorie nur genannt, wenn dieser p-Wert unter 0,05 liegt; sonst sagen Ergebnis und Bericht (beide auf Englisch), dass kein Prädiktor Signifikanz erreicht. Eine Trennung der Kategorien heißt vollständig oder quasi-vollständig, wie sie ist, ihre Koeffizienten lauten „not estimable“, und lässt sich kein Koeffizient eines Prädiktors schätzen, lautet die Teststärke „not computable“."),
 "autoprediction": ("Five methods (L1 regression, ElasticNet, Random Forest, Mutual Information, Permutation Importance) rank the candidates, and their rankings merge into one consensus; a cross-validation (2 to 5 folds, as the rows allow) that repeats the selection inside every training fold scores the selected candidates together. The six best candidates are then scored and tested on their own: a Spearman correlation for a numeric outcome and a numeric candidate, a Kruskal-Wallis test for a numeric outcome and a categorical candidate (or an outcome of several classes and a numeric candidate), a Mann-Whitney U test with the odds ratio for a two-class outcome and a numeric candidate (a candidate whose values split the two classes has no odds ratio: the text, the report, the table and the forest figure say \"OR not estimable\" and why), and a chi-squared test with Cramér's V for a class outcome and a categorical candidate. The odds ratio is that of one standard deviation of the candidate on the odds of the class last in sorted order (the class whose share the class balance gives, e.g. y = 1 or y = yes, whichever class the data start with), and its 95 % interval takes its standard error from the full inverse information of the candidate's logistic model (intercept and slope), as R's `confint.default(glm(...))` does; leaving out the intercept's covariance would give intervals too narrow. The ranking table lists them with rank, the score alone, p-value, effect, 95 % interval and direction; the direction is the sign of the candidate in the combined model, for the same class as the odds ratio, and the column's header names that class (\"Direction (y = 1)\"); an outcome of more than two classes has no class for a direction to refer to, so the column shows \"?\". The texts add the cross-validated score of the model, name the class of the odds ratios, and warn of candidates that measure the same thing (collinearity). The report calls a candidate one of the strongest only when its own test has p < 0.05; when tests ran and none did, it says that no candidate reached significance and lists the top-ranked candidates as ranked, no more. The verdict is empty: the result is not significant or not, so <span class=\"ui\" data-key=\"chk_show_significant\">Show only significant</span> hides it.",
                   "Fünf Verfahren (L1-Regression, ElasticNet, Random Forest, Mutual Information, Permutation Importance) ordnen die Kandidaten, und ihre Rangfolgen verschmelzen zu einem Konsens; eine Kreuzvalidierung (2 bis 5 Teile, so viele die Zeilen erlauben), die die Auswahl in jedem Trainingsteil wiederholt, bewertet die ausgewählten Kandidaten gemeinsam. Die sechs besten Kandidaten werden dann einzeln bewertet und geprüft: mit einer Spearman-Korrelation bei zahlenmäßiger Zielgröße und zahlenmäßigem Kandidaten, einem Kruskal-Wallis-Test bei zahlenmäßiger Zielgröße und kategorialem Kandidaten (oder einer Zielgröße mit mehreren Klassen und zahlenmäßigem Kandidaten), einem Mann-Whitney-U-Test mit dem Odds Ratio bei einer Zielgröße mit zwei Klassen und zahlenmäßigem Kandidaten (ein Kandidat, dessen Werte die beiden Klassen trennen, hat kein Odds Ratio: Text, Bericht, Tabelle und Forest-Plot zeigen „OR not estimable“ und den Grund) und einem Chi-Quadrat-Test mit Cramérs V bei einer Klassen-Zielgröße und kategorialem Kandidaten. Das Odds Ratio ist das einer Standardabweichung des Kandidaten auf die Odds der in Sortierreihenfolge letzten Klasse (der Klasse, deren Anteil die Klassenbalance angibt, z. B. y = 1 oder y = yes, gleich mit welcher Klasse die Daten beginnen); sein 95-%-Intervall nimmt den Standardfehler aus der vollen inversen Informationsmatrix des logistischen Modells des Kandidaten (Achsenabschnitt und Steigung), wie Rs `confint.default(glm(...))`; ohne die Kovarianz des Achsenabschnitts wären die Intervalle zu schmal. Die Rangtabelle nennt sie mit Rang, dem Wert allein, p-Wert, Effekt, 95-%-Intervall und Richtung; die Richtung ist das Vorzeichen des Kandidaten im kombinierten Modell, für dieselbe Klasse wie das Odds Ratio, und die Spaltenüberschrift nennt diese Klasse („Direction (y = 1)“); eine Zielgröße mit mehr als zwei Klassen hat keine Klasse, auf die sich eine Richtung beziehen könnte, daher zeigt die Spalte „?“. Die Texte ergänzen den kreuzvalidierten Wert des Modells, nennen die Klasse der Odds Ratios und warnen vor Kandidaten, die dasselbe messen (Kollinearität). Der Bericht nennt einen Kandidaten nur dann einen der stärksten, wenn sein eigener Test p < 0,05 ergibt; liefen Tests und erreichte keiner das, sagt er, dass kein Kandidat Signifikanz erreichte, und führt die bestplatzierten Kandidaten nur als platziert auf. Das Urteil ist leer: Das Ergebnis ist weder signifikant noch nicht signifikant, daher blendet <span class=\"ui\" data-key=\"chk_show_significant\">Nur signifikante anzeigen</span> es aus."),
 "scheirer_ray_hare": ("The H statistic, degrees of freedom and p-value of both factors and their interaction, computed on the ranks of the outcome, the median of every cell, and the post-hoc table of pairs.",
                       "H-Statistik, Freiheitsgrade und p-Wert beider Faktoren und ihrer Wechselwirkung, berechnet auf den Rängen der Zielgröße, der Median jeder Zelle und die Post-hoc-Tabelle der Paare."),
 "theil_sen": ("The Theil-Sen slope with its 95 % interval (the verdict: does it exclude 0?), the intercept, and Kendall's tau with its p-value. "
               "When the outcome never varies, tau has no value: the result reads \"Kendall’s τ: not computable, p cannot be computed\" "
               "and the report \"Kendall’s τ and its p-value could not be computed.\", and the verdict rests on the slope's interval alone.",
               "Die Theil-Sen-Steigung mit 95-%-Intervall (das Urteil: schließt es 0 aus?), der Achsenabschnitt und Kendalls Tau mit p-Wert. "
               "Schwankt die Zielgröße nie, hat Tau keinen Wert: das Ergebnis lautet „Kendalls τ: nicht berechenbar, p nicht berechenbar“ "
               "und der Bericht „Kendalls τ und sein p-Wert ließen sich nicht berechnen.“, und das Urteil stützt sich allein auf das Intervall der Steigung."),
 "roc_curve": ("The area under the curve (AUC) with its standard error, 95 % interval, z and p-value, the best cut-off by Youden's index with its sensitivity, specificity, predictive values and accuracy, and the average precision.",
               "Die Fläche unter der Kurve (AUC) mit Standardfehler, 95-%-Intervall, z und p-Wert, der beste Schwellenwert nach dem Youden-Index mit Sensitivität, Spezifität, prädiktiven Werten und Genauigkeit sowie die mittlere Präzision."),
 "shapiro_wilk": ("Overall and in each group: the number of values, the Shapiro-Wilk W with its p-value, the Anderson-Darling statistic, skewness and kurtosis. A set whose values are all equal has no test behind a verdict and reads \"not testable (all values equal)\" (R's shapiro.test refuses it as well).",
                  "Insgesamt und je Gruppe: die Zahl der Werte, Shapiro-Wilks W mit p-Wert, die Anderson-Darling-Statistik, Schiefe und Wölbung. Eine Menge, deren Werte alle gleich sind, hat keinen Test hinter einem Urteil und heißt „not testable (all values equal)“ (auch Rs shapiro.test lehnt sie ab)."),
 "kendall_w": ("Kendall's W (corrected for ties), the chi-squared statistic with its degrees of freedom and p-value, the mean Spearman correlation of the raters, and the numbers of subjects and raters.",
               "Kendalls W (um Bindungen korrigiert), die Chi-Quadrat-Statistik mit Freiheitsgraden und p-Wert, die mittlere Spearman-Korrelation der Bewerter sowie die Zahl der Fälle und Bewerter."),
 "cohen_kappa": ("Cohen's kappa with its 95 % interval, z statistic and p-value, the observed and the expected agreement, and the kappas weighted linearly and quadratically for ordered categories.",
                 "Cohens Kappa mit 95-%-Intervall, z-Statistik und p-Wert, die beobachtete und die erwartete Übereinstimmung sowie die linear und quadratisch gewichteten Kappas für geordnete Kategorien."),
 "fleiss_kappa": ("Fleiss' kappa with its 95 % interval, z statistic and p-value, the agreement expected by chance, and Cohen's kappa of every pair of raters.",
                  "Fleiss' Kappa mit 95-%-Intervall, z-Statistik und p-Wert, die zufällig erwartete Übereinstimmung und Cohens Kappa jedes Bewerterpaares."),
 "percent_agreement": ("The overall percent agreement (OPA) with its Wilson 95 % interval, the positive and negative agreement (PPA, NPA) also with each rating as the reference, the prevalence-adjusted kappa (PABAK), the bias and prevalence indices, and McNemar's exact test.",
                       "Die gesamte prozentuale Übereinstimmung (OPA) mit Wilson-95-%-Intervall, die positive und negative Übereinstimmung (PPA, NPA), auch mit jeder Bewertung als Referenz, das prävalenzbereinigte Kappa (PABAK), Verzerrungs- und Prävalenzindex sowie der exakte McNemar-Test."),
}


# The R code of each page, run on a small example by tools/guide/check-r-calls.R, which compares
# its numbers with the driver's; each block names its variables in its first line.
RCODE = {
 "chi_squared": """# a, b: the two categorical variables
tab <- table(a, b)
# Yates' correction on 2 x 2 tables
x2 <- chisq.test(tab)
# Cohen's w, from the statistic without the correction
w <- sqrt(chisq.test(tab, correct = FALSE)$statistic / sum(tab))""",
 "ttest": """# y: the outcome, g: the two groups
# Welch's test, two-sided. R subtracts the means in the sorted order of
# the group names, Torvenix in the order the groups first appear in the
# table, so the sign of t can differ.
tt <- t.test(y ~ g)""",
 "mann_whitney": """# y: the outcome, g: the two groups
# R's W is the U of the first group in sorted order, Torvenix gives the U
# of the group that appears first in the table: the two add up to n1 * n2.
mw <- wilcox.test(y ~ g)""",
 "anova": """# y: the outcome, g: the groups
a <- anova(lm(y ~ g))
TukeyHSD(aov(y ~ g))   # the pairs""",
 "kruskal": """# y: the outcome, g: the groups
kw <- kruskal.test(y ~ g)   # the pairs: Dunn's test, see Methods""",
 "pearson": """# x, y: the two variables
ct <- cor.test(x, y)""",
 "spearman": """# x, y: the two variables
ct <- cor.test(x, y, method = "spearman", exact = FALSE)""",
 "kaplan_meier": """# time, event (1 = event, 0 = censored), g: the groups
library(survival)
# the medians with their 95 % intervals
fit <- survfit(Surv(time, event) ~ g, conf.type = "log-log")
# the log-rank test of all groups
lr <- survdiff(Surv(time, event) ~ g)""",
 "wilcoxon": """# before, after: the two measurements of each subject
wx <- wilcox.test(before, after, paired = TRUE)   # the statistic is V""",
 "paired_ttest": """# before, after: the two measurements of each subject
pt <- t.test(before, after, paired = TRUE)""",
 "manova": """# y: the outcome, a, b: the factors (add more with *)
av <- car::Anova(lm(y ~ a * b), type = 2)""",
 "two_way_anova": """# y: the outcome, a, b: the two factors
av <- car::Anova(lm(y ~ a * b), type = 2)""",
 "repeated_anova": """# Y: the measurements in wide form, one column per condition, one row per subject
cond <- factor(colnames(Y), levels = colnames(Y))
ra <- summary(car::Anova(lm(Y ~ 1), idata = data.frame(cond), idesign = ~cond, type = 3),
              multivariate = FALSE)
ra$univariate.tests   # the uncorrected F test
ra$sphericity.tests   # Mauchly's W and p
ra$pval.adjustments   # GG and HF epsilons and p (HF's p on min(1, eps))""",
 "ancova": """# y: the outcome, g: the groups, cov: the covariate
av <- car::Anova(lm(y ~ g + cov), type = 2)
slopes <- anova(lm(y ~ g * cov))   # the g:cov row tests equal slopes""",
 "friedman": """# c1, c2, c3: the measurements of each condition, one row per subject
fr <- friedman.test(cbind(c1, c2, c3))""",
 "partial_pearson": """# x, y: the two variables,
# z: the covariates (a matrix or data frame for several)
r <- cor(resid(lm(x ~ z)), resid(lm(y ~ z)))
k <- NCOL(z); df <- length(x) - 2 - k
t <- r * sqrt(df / (1 - r^2)); p <- 2 * pt(-abs(t), df)""",
 "partial_spearman": """# x, y: the two variables, z: one covariate (rank each of several)
x <- rank(x); y <- rank(y); z <- rank(z)
r <- cor(resid(lm(x ~ z)), resid(lm(y ~ z)))
k <- NCOL(z); df <- length(x) - 2 - k
t <- r * sqrt(df / (1 - r^2)); p <- 2 * pt(-abs(t), df)""",
 "simple_linear_reg": """# y: the outcome, x: the predictor
fit <- summary(lm(y ~ x))
ci <- confint(lm(y ~ x))""",
 "multiple_linear_reg": """# y: the outcome, x1, x2: the predictors (factor() for a categorical one)
fit <- summary(lm(y ~ x1 + x2))""",
 "multiple_logreg": """# y: the outcome (0/1), x1, x2: the predictors
m <- glm(y ~ x1 + x2, family = binomial)
# the likelihood-ratio test of the model
lrt <- anova(glm(y ~ 1, family = binomial), m, test = "LRT")""",
 "multinomial_logreg": """# y: the outcome, a factor (its first category is the baseline),
# x1, x2: the predictors
m <- nnet::multinom(y ~ x1 + x2, trace = FALSE)
m0 <- nnet::multinom(y ~ 1, trace = FALSE)
lr <- 2 * (logLik(m) - logLik(m0))   # the likelihood-ratio statistic""",
 "autoprediction": """# The ranking itself (five learners, their consensus, the cross-validation) has no single R call;
# each of the six best candidates is tested on its own, y the outcome, x the candidate:
sp <- cor.test(x, y, method = "spearman")  # numeric outcome, numeric candidate
kw <- kruskal.test(y ~ factor(x))          # numeric outcome, categorical candidate
mw <- wilcox.test(x ~ y)                   # two-class outcome, numeric candidate
s <- (x - mean(x)) / sqrt(mean((x - mean(x))^2))  # its odds ratio per SD, for the last class:
or <- exp(c(coef(g <- glm(y == max(y) ~ s, family = binomial))["s"], confint.default(g)["s", ]))
kc <- kruskal.test(x ~ factor(y))          # outcome of more classes, numeric candidate
cs <- chisq.test(table(x, y))              # class outcome, categorical candidate""",
 "scheirer_ray_hare": """# y: the outcome, f1, f2: the two factors
r <- rank(y)
a <- car::Anova(lm(r ~ f1 * f2), type = 2)
H <- a$"Sum Sq"[1:3] / var(r)                 # f1, f2 and f1:f2
p <- pchisq(H, a$Df[1:3], lower.tail = FALSE)""",
 "theil_sen": """# y: the outcome, x: the predictor
# the slope: the median slope of all pairs with different x
dx <- outer(x, x, "-"); pairs <- upper.tri(dx) & dx != 0
slope <- median((outer(y, y, "-") / dx)[pairs])
intercept <- median(y) - slope * median(x)
# Kendall's tau tests the trend; the slope's 95 % interval follows
# Sen (1968), see Methods
kt <- cor.test(x, y, method = "kendall")""",
 "roc_curve": """# score: the continuous score, class: the outcome (0/1);
# a higher score stands for class 1
r <- pROC::roc(class, score, direction = "<", levels = c(0, 1))
auc <- pROC::auc(r)
best <- pROC::coords(r, "best", best.method = "youden")""",
 "shapiro_wilk": """# x: the variable (and the same within each group)
sw <- shapiro.test(x)""",
 "kendall_w": """# ratings: a matrix, one row per subject, one column per rater
R <- apply(ratings, 2, rank); n <- nrow(ratings); m <- ncol(ratings)
ties <- sum(apply(ratings, 2, function(v) { t <- table(v); sum(t^3 - t) }))
S <- sum((rowSums(R) - mean(rowSums(R)))^2)
W <- 12 * S / (m^2 * (n^3 - n) - m * ties)
chi2 <- m * (n - 1) * W; p <- pchisq(chi2, n - 1, lower.tail = FALSE)""",
 "cohen_kappa": """# r1, r2: the two ratings
# kappa with its 95 % interval, and the weighted kappas
ck <- psych::cohen.kappa(data.frame(r1, r2))""",
 "fleiss_kappa": """# ratings: a matrix, one row per subject, one column per rater
cats <- sort(unique(c(ratings)))
counts <- t(apply(ratings, 1, function(v) sapply(cats, function(c) sum(v == c))))
N <- nrow(counts); k <- ncol(ratings)
pj <- colSums(counts) / (N * k); pe <- sum(pj^2)
kappa <- (mean((rowSums(counts^2) - k) / (k * (k - 1))) - pe) / (1 - pe)
se0 <- sqrt(2 * (pe - (2 * k - 3) * pe^2 + 2 * (k - 2) * sum(pj^3))) /
  ((1 - pe) * sqrt(N * k * (k - 1)))
p <- 2 * pnorm(-abs(kappa / se0))""",
 "percent_agreement": """# m: the method, ref: the reference (1 = positive, 0 = negative)
a <- sum(m == 1 & ref == 1); b <- sum(m == 1 & ref == 0)
c <- sum(m == 0 & ref == 1); d <- sum(m == 0 & ref == 0)
opa <- (a + d) / (a + b + c + d)
ppa <- 2 * a / (2 * a + b + c); npa <- 2 * d / (2 * d + b + c)
# the Wilson interval of the overall agreement
opa_ci <- prop.test(a + d, a + b + c + d, correct = FALSE)$conf.int""",
}

# The German pages' R code: the same code, its comments in German (line by line).
RCOMMENT_DE = {
 "a, b: the two categorical variables": "a, b: die beiden kategorialen Variablen",
 "Yates' correction on 2 x 2 tables": "Yates-Korrektur bei Vierfeldertafeln",
 "Cohen's w, from the statistic without the correction": "Cohens w, aus der Statistik ohne Korrektur",
 "y: the outcome, g: the two groups": "y: die Zielgröße, g: die beiden Gruppen",
 "Welch's test, two-sided. R subtracts the means in the sorted order of": "Welch-Test, zweiseitig. R zieht die Mittelwerte in der sortierten",
 "the group names, Torvenix in the order the groups first appear in the": "Reihenfolge der Gruppennamen ab, Torvenix in der Reihenfolge ihres ersten",
 "table, so the sign of t can differ.": "Auftretens in der Tabelle; das Vorzeichen von t kann sich also unterscheiden.",
 "R's W is the U of the first group in sorted order, Torvenix gives the U": "Rs W ist das U der in sortierter Reihenfolge ersten Gruppe, Torvenix nennt",
 "of the group that appears first in the table: the two add up to n1 * n2.": "das U der zuerst in der Tabelle stehenden Gruppe: beide ergeben n1 * n2.",
 "y: the outcome, g: the groups": "y: die Zielgröße, g: die Gruppen",
 "the pairs": "die Paare",
 "the pairs: Dunn's test, see Methods": "die Paare: Dunn-Test, siehe Methods",
 "x, y: the two variables": "x, y: die beiden Variablen",
 "time, event (1 = event, 0 = censored), g: the groups": "time, event (1 = Ereignis, 0 = zensiert), g: die Gruppen",
 "the medians with their 95 % intervals": "die Mediane mit ihren 95-%-Intervallen",
 "the log-rank test of all groups": "der Log-Rank-Test aller Gruppen",
 "before, after: the two measurements of each subject": "before, after: die beiden Messungen jedes Falls",
 "the statistic is V": "die Statistik ist V",
 "y: the outcome, a, b: the factors (add more with *)": "y: die Zielgröße, a, b: die Faktoren (weitere mit *)",
 "y: the outcome, a, b: the two factors": "y: die Zielgröße, a, b: die beiden Faktoren",
 "Y: the measurements in wide form, one column per condition, one row per subject": "Y: die Messungen im breiten Format, eine Spalte je Bedingung, eine Zeile je Fall",
 "the uncorrected F test": "der unkorrigierte F-Test",
 "Mauchly's W and p": "W und p des Mauchly-Tests",
 "GG and HF epsilons and p (HF's p on min(1, eps))": "Epsilons und p nach GG und HF (p nach HF mit min(1, eps))",
 "y: the outcome, g: the groups, cov: the covariate": "y: die Zielgröße, g: die Gruppen, cov: die Kovariate",
 "the g:cov row tests equal slopes": "die Zeile g:cov prüft gleiche Steigungen",
 "c1, c2, c3: the measurements of each condition, one row per subject": "c1, c2, c3: die Messungen jeder Bedingung, eine Zeile je Fall",
 "x, y: the two variables,": "x, y: die beiden Variablen,",
 "z: the covariates (a matrix or data frame for several)": "z: die Kovariaten (bei mehreren eine Matrix oder ein Data Frame)",
 "x, y: the two variables, z: one covariate (rank each of several)": "x, y: die beiden Variablen, z: eine Kovariate (mehrere je für sich ranken)",
 "y: the outcome, x: the predictor": "y: die Zielgröße, x: der Prädiktor",
 "y: the outcome, x1, x2: the predictors (factor() for a categorical one)": "y: die Zielgröße, x1, x2: die Prädiktoren (factor() für einen kategorialen)",
 "y: the outcome (0/1), x1, x2: the predictors": "y: die Zielgröße (0/1), x1, x2: die Prädiktoren",
 "the likelihood-ratio test of the model": "der Likelihood-Quotienten-Test des Modells",
 "y: the outcome, a factor (its first category is the baseline),": "y: die Zielgröße als Faktor (ihre erste Kategorie ist die Basis),",
 "x1, x2: the predictors": "x1, x2: die Prädiktoren",
 "the likelihood-ratio statistic": "die Likelihood-Quotienten-Statistik",
 "Not available in this version, so there is no call to compare with yet.": "In dieser Version nicht verfügbar, daher noch kein Aufruf zum Vergleich.",
 "y: the outcome, f1, f2: the two factors": "y: die Zielgröße, f1, f2: die beiden Faktoren",
 "f1, f2 and f1:f2": "f1, f2 und f1:f2",
 "the slope: the median slope of all pairs with different x": "die Steigung: der Median der Steigungen aller Paare mit verschiedenem x",
 "Kendall's tau tests the trend; the slope's 95 % interval follows": "Kendalls Tau prüft den Trend; das 95-%-Intervall der Steigung folgt",
 "Sen (1968), see Methods": "Sen (1968), siehe Methods",
 "score: the continuous score, class: the outcome (0/1);": "score: der stetige Wert, class: die Zielgröße (0/1);",
 "a higher score stands for class 1": "ein höherer Wert steht für Klasse 1",
 "x: the variable (and the same within each group)": "x: die Variable (und ebenso innerhalb jeder Gruppe)",
 "ratings: a matrix, one row per subject, one column per rater": "ratings: eine Matrix, eine Zeile je Fall, eine Spalte je Bewerter",
 "r1, r2: the two ratings": "r1, r2: die beiden Bewertungen",
 "kappa with its 95 % interval, and the weighted kappas": "Kappa mit 95-%-Intervall und die gewichteten Kappas",
 "m: the method, ref: the reference (1 = positive, 0 = negative)": "m: die Methode, ref: die Referenz (1 = positiv, 0 = negativ)",
 "the Wilson interval of the overall agreement": "das Wilson-Intervall der gesamten Übereinstimmung",
 "The ranking itself (five learners, their consensus, the cross-validation) has no single R call;": "Die Rangfolge selbst (fünf Lernverfahren, ihr Konsens, die Kreuzvalidierung) hat keinen einzelnen",
 "each of the six best candidates is tested on its own, y the outcome, x the candidate:": "R-Aufruf; jeder der sechs besten Kandidaten wird einzeln geprüft, y die Zielgröße, x der Kandidat:",
 "numeric outcome, numeric candidate": "zahlenmäßige Zielgröße, zahlenmäßiger Kandidat",
 "numeric outcome, categorical candidate": "zahlenmäßige Zielgröße, kategorialer Kandidat",
 "two-class outcome, numeric candidate": "Zielgröße mit zwei Klassen, zahlenmäßiger Kandidat",
 "its odds ratio per SD, for the last class:": "sein Odds Ratio je SD, für die letzte Klasse:",
 "outcome of more classes, numeric candidate": "Zielgröße mit mehr Klassen, zahlenmäßiger Kandidat",
 "class outcome, categorical candidate": "Klassen-Zielgröße, kategorialer Kandidat",
}


def rcode(anchor, lang):
    """The page's R code; on German pages with its comments in German."""
    if lang == "en":
        return RCODE[anchor]
    lines = []
    for line in RCODE[anchor].split("\n"):
        if "#" in line:
            at = line.index("#")
            comment = line[at + 1:].strip()
            if comment not in RCOMMENT_DE:
                raise SystemExit(f"no German comment for: {comment}")
            line = line[:at] + "# " + RCOMMENT_DE[comment]
        lines.append(line)
    return "\n".join(lines)


TEXT = {
 "en": dict(
   title="The analyses",
   intro="Torvenix runs 30 analyses. Each has its own page: the question it answers, the roles of its "
         "variables, what it assumes and how the Variable Test grades it, what the result holds, its figures, "
         "and the R call that gives the same numbers, so that any result can be checked. How to read a result "
         "is told in [Reading a result](../results.html); the exact conventions of every statistic are on the "
         "[Methods](../methods.html) page.",
   answers="What it answers", described="The analysis list of {cstat} describes it so:",
   roles="Roles", panel="In the set-up panel of {cstat}: the frames", panel_roles="and in the first of them the roles",
   kaplan_panel='Each of the two frames below holds two set-ups, each with its own run button: the time as a difference (<span class="ui" data-key="lbl_time_difference">Time (difference):</span>, <span class="ui" data-key="lbl_event">Event:</span> and the <span class="ui" data-key="lbl_event_value">Event value</span> that marks an event), or three dates (<span class="ui" data-key="lbl_start_time">Start Time:</span>, <span class="ui" data-key="lbl_event_time">Event Time:</span>, <span class="ui" data-key="lbl_end_time">End Time:</span> and the <span class="ui" data-key="lbl_time_unit">Time unit</span>), each with the group: one group in the first frame, all groups at once in the second.',
   autopred_panel="It runs from {findp} in {cstat}: its window takes the outcome and the candidates; see [Custom Statistics](../custom-statistics.html).",
   assumptions="Assumptions and grade", grade_red="The {vtest} grades the analysis red when a variable has fewer than 10 values.",
   grade_np="It needs no normal values, so it is otherwise graded green.",
   grade_model="It is graded yellow when a continuous variable is not normally distributed or its values are all equal (its normality is then named not testable), else green.",
   grade_alt="It is graded yellow when a continuous variable is not normally distributed, and then names {alt} instead, or when its values are all equal (its normality is then named not testable); else green.",
   grade_any="It is otherwise graded green.",
   result="Result", result_more="See [Reading a result](../results.html) for verdicts, effect sizes, power and post-hoc tables.",
   figures="Figures", figures_text="The figure list of the result offers these kinds; the first is drawn at first (another can be chosen as the default in [Settings](../settings.html)):",
   method="Method in R", method_text="This R code gives the same numbers:",
   method_text_autoprediction="This R code gives the same numbers for the tests of the single candidates:",
   col_analysis="Analysis", col_answers="What it answers",
   prev="Previous", next="Next", back="The analyses"),
 "de": dict(
   title="Die Analysen",
   intro="Torvenix führt 30 Analysen aus. Jede hat ihre eigene Seite: die Frage, die sie beantwortet, die "
         "Rollen ihrer Variablen, ihre Voraussetzungen und wie der Variablentest sie einstuft, was das Ergebnis "
         "enthält, ihre Grafiken und der R-Aufruf, der dieselben Zahlen liefert, so dass sich jedes Ergebnis "
         "nachprüfen lässt. Wie ein Ergebnis zu lesen ist, steht unter [Ein Ergebnis lesen](../results.html); "
         "die genauen Konventionen jeder Statistik stehen auf der Seite [Methoden](../methods.html).",
   answers="Was sie beantwortet", described="Die Analyseliste von {cstat} beschreibt sie so:",
   roles="Rollen", panel="Im Einstellungsbereich von {cstat}: die Rahmen", panel_roles="und im ersten davon die Rollen",
   kaplan_panel='Jeder der beiden Rahmen unten enthält zwei Einstellungen mit je eigener Schaltfläche zum Ausführen: die Zeit als Differenz (<span class="ui" data-key="lbl_time_difference">Zeit (Differenz):</span>, <span class="ui" data-key="lbl_event">Ereignis:</span> und der <span class="ui" data-key="lbl_event_value">Ereigniswert</span>, der ein Ereignis kennzeichnet) oder drei Datumsangaben (<span class="ui" data-key="lbl_start_time">Startzeit:</span>, <span class="ui" data-key="lbl_event_time">Ereigniszeit:</span>, <span class="ui" data-key="lbl_end_time">Endzeit:</span> und die <span class="ui" data-key="lbl_time_unit">Zeiteinheit</span>), jeweils mit der Gruppe: eine Gruppe im ersten Rahmen, alle Gruppen auf einmal im zweiten.',
   autopred_panel="Sie läuft über {findp} in {cstat}: Dessen Fenster nimmt die Zielgröße und die Kandidaten auf; siehe [Benutzerdefinierte Statistik](../custom-statistics.html).",
   assumptions="Voraussetzungen und Einstufung", grade_red="Der {vtest} stuft die Analyse rot ein, wenn eine Variable weniger als 10 Werte hat.",
   grade_np="Sie braucht keine normalverteilten Werte und wird sonst grün eingestuft.",
   grade_model="Sie wird gelb eingestuft, wenn eine stetige Variable nicht normalverteilt ist oder ihre Werte alle gleich sind (ihre Normalverteilung heißt dann nicht prüfbar), sonst grün.",
   grade_alt="Sie wird gelb eingestuft, wenn eine stetige Variable nicht normalverteilt ist, und nennt dann {alt} als Alternative, oder wenn ihre Werte alle gleich sind (ihre Normalverteilung heißt dann nicht prüfbar); sonst grün.",
   grade_any="Sonst wird sie grün eingestuft.",
   result="Ergebnis", result_more="Urteile, Effektstärken, Teststärke und Post-hoc-Tabellen erklärt [Ein Ergebnis lesen](../results.html).",
   figures="Grafiken", figures_text="Die Grafikliste des Ergebnisses bietet diese Arten an (die Namen wie im Programm); die erste wird zuerst gezeichnet (eine andere lässt sich in den [Einstellungen](../settings.html) als Vorgabe wählen):",
   method="Methode in R", method_text="Dieser R-Code liefert dieselben Zahlen:",
   method_text_autoprediction="Dieser R-Code liefert dieselben Zahlen für die Prüfungen der einzelnen Kandidaten:",
   col_analysis="Analyse", col_answers="Was sie beantwortet",
   prev="Zurück", next="Weiter", back="Die Analysen"),
}

import json
import re
TR = {lang: json.load(open(os.path.join(ROOT, "data", "translations", lang + ".json"), encoding="utf-8"))
      for lang in ("en", "de")}


def md_text(s):
    """The text as Markdown shows it literally."""
    return "".join("\\" + c if c in "\\`*_[]<>#!|" else c for c in s)


def ui(lang, label):
    """An interface word: a translation key becomes a span the guide test compares with the
    interface's text; a label the interface shows only in English stays plain text."""
    if re.fullmatch(r"[a-z0-9_]+", label):
        text = TR[lang].get(label)
        if text is None:
            raise SystemExit(f"no translation of {label} in {lang}")
        css = "ui-text" if label.startswith("explain_") else "ui"
        return f'<span class="{css}" data-key="{label}">{md_text(text)}</span>'
    return f'"{md_text(label)}"'


def name_of(a, lang):
    return a[1] if lang == "en" else a[2]


def page(lang, k, a):
    words = {"cstat": ui(lang, "nav_cstat_title"), "vtest": ui(lang, "btn_variable_test"),
             "findp": ui(lang, "btn_find_predictor")}
    t = {key: text.replace("{cstat}", words["cstat"]).replace("{vtest}", words["vtest"]).replace("{findp}", words["findp"])
         for key, text in TEXT[lang].items()}
    (anchor, en_name, de_name, q_en, q_de, r_en, r_de, s_en, s_de) = a
    prev_a, next_a = A[k - 1] if k > 0 else None, A[k + 1] if k + 1 < len(A) else None
    nav = [f"[{t['back']}](index.html)"]
    if prev_a: nav.append(f"{t['prev']}: [{name_of(prev_a, lang)}]({prev_a[0]}.html)")
    if next_a: nav.append(f"{t['next']}: [{name_of(next_a, lang)}]({next_a[0]}.html)")
    out = [f"# {name_of(a, lang)}", "", " · ".join(nav), ""]
    out += [f"## {t['answers']}", "", q_en if lang == "en" else q_de, ""]
    out += [t["described"], "", "> " + ui(lang, "explain_" + anchor), ""]
    out += [f"## {t['roles']}", "", (r_en if lang == "en" else r_de)[0].upper() + (r_en if lang == "en" else r_de)[1:] + ".", ""]
    frames, roles = PANEL[anchor]
    if anchor == "kaplan_meier":
        out += [t["kaplan_panel"], ""]
    elif anchor == "autoprediction":
        out += [t["autopred_panel"], ""]
    if frames:
        line = t["panel"] + " " + ", ".join(ui(lang, f) for f in frames)
        if roles: line += " " + t["panel_roles"] + " " + ", ".join(ui(lang, r) for r in roles)
        out += [line + ".", ""]
    s = s_en if lang == "en" else s_de
    out += [f"## {t['assumptions']}", "", s[0].upper() + s[1:] + ".", ""]
    grade = t["grade_red"] + " "
    if anchor in NONPARAMETRIC: grade += t["grade_np"]
    elif anchor in MODEL: grade += t["grade_model"]
    elif anchor in ALTERNATIVE:
        alt = next(x for x in A if x[0] == ALTERNATIVE[anchor])
        grade += t["grade_alt"].format(alt=f"[{name_of(alt, lang)}]({alt[0]}.html)")
    else: grade += t["grade_any"]
    out += [grade, ""]
    out += [f"## {t['result']}", "", RESULT[anchor][0 if lang == "en" else 1] + " " + t["result_more"], ""]
    out += [f"## {t['figures']}", "", t["figures_text"], ""]
    out += [f"- {f}" for f in FIGS[anchor]] + [""]
    out += [f"## {t['method']}", "", t.get("method_text_" + anchor, t["method_text"]), "", "```r", rcode(anchor, lang), "```",
            ""]
    return "\n".join(out)


def index(lang):
    t = TEXT[lang]
    out = [f"# {t['title']}", "", t["intro"], ""]
    out += [f"| {t['col_analysis']} | {t['col_answers']} |", "|---|---|"]
    for a in A:
        q = a[3] if lang == "en" else a[4]
        out.append(f"| [{name_of(a, lang)}]({a[0]}.html) | {q} |")
    out.append("")
    return "\n".join(out)


def pages(lang):
    yield "index.md", index(lang)
    for k, a in enumerate(A):
        yield a[0] + ".md", page(lang, k, a)


def check():
    """The committed pages against what the tables write: the names of those that differ, are
    missing or are left over."""
    stale = []
    for lang in ("en", "de"):
        folder = os.path.join(ROOT, "docs", lang, "analyses")
        written = dict(pages(lang))
        on_disk = {n for n in os.listdir(folder) if n.endswith(".md")} if os.path.isdir(folder) else set()
        for name, text in written.items():
            path = os.path.join(folder, name)
            if name not in on_disk:
                stale.append(f"docs/{lang}/analyses/{name}: missing")
                continue
            with open(path, encoding="utf-8") as f:
                if f.read() != text: stale.append(f"docs/{lang}/analyses/{name}: differs")
        stale += [f"docs/{lang}/analyses/{n}: not written by the tables" for n in sorted(on_disk - set(written))]
    return stale


def write():
    for lang in ("en", "de"):
        folder = os.path.join(ROOT, "docs", lang, "analyses")
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            if name.endswith(".md"): os.remove(os.path.join(folder, name))
        for name, text in pages(lang):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        stale = check()
        for line in stale: print(line)
        if stale: print("the analysis pages are stale: run tools/guide/analyses.py and commit them")
        sys.exit(1 if stale else 0)
    if sys.argv[1:]:
        sys.exit("usage: tools/guide/analyses.py [--check]")
    write()
