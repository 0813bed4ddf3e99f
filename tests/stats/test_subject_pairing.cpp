/*
 * Checks how condition, value and subject columns in long form become matched data: pairs for a
 * paired test, a long table for repeated measures, and columns without null masks. Rows are
 * matched by row label and subject, not by position, and unusable input must raise StatsInputError
 * with a fixed wording. For repeated measures, rows with missing entries go first and incomplete
 * subjects afterwards, so a missing value can cost a subject all of its rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "stats/subject_pairing.h"

namespace tvx::stats {
namespace {

Column texts(std::vector<std::string> v) { return Column::texts(std::move(v)); }

// Returns the text of the StatsInputError that f raises, so that whole messages can be compared.
// Another exception type passes through and fails the test, and a call that succeeds gives a text
// that no expectation matches.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const StatsInputError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(SubjectPairing, PairsBySubjectNotByRow) {
  // Rows out of order: pairing by position would match S2's pre with S1's post.
  const Column cond = texts({"pre", "post", "pre", "post", "pre"});
  const Column vals = Column::floats({1.0, 12.0, 2.0, 11.0, 3.0});
  const Column subj = texts({"S2", "S1", "S1", "S2", "S3"});
  const SubjectPairs p =
      pair_on_subject(cond, vals, subj, Value(std::string("pre")), Value(std::string("post")), "time", "id");
  // Results come in subject order, not in order of appearance: S1 has 2 and 12, S2 has 1 and 11,
  // although S2 is in the first row.
  EXPECT_EQ(p.a, (std::vector<double>{2.0, 1.0}));  // S1, S2
  EXPECT_EQ(p.b, (std::vector<double>{12.0, 11.0}));
  EXPECT_EQ(p.incomplete, 1u);  // S3 has only "pre"
  ASSERT_EQ(p.subjects.size(), 2u);
  EXPECT_EQ(std::get<std::string>(p.subjects[0]), "S1");
}

TEST(SubjectPairing, AlignsOnRowLabels) {
  Column cond = texts({"a", "b", "a", "b"});
  Column subj = Column::ints({1, 1, 2, 2});
  Column vals = Column::floats({20.0, 10.0, 40.0, 30.0});
  // The value column lists the same rows in reverse order, labelled accordingly.
  vals.set_row_labels(std::make_shared<const Column>(Column::ints({3, 2, 1, 0})));
  // Label 0 belongs to 30 and label 1 to 40, so subject 1 gets 30 and 40. Matched by position, a
  // would be {20, 40}.
  const SubjectPairs p = pair_on_subject(cond, vals, subj, Value(std::string("a")), Value(std::string("b")), "c", "s");
  EXPECT_EQ(p.a, (std::vector<double>{30.0, 10.0}));
  EXPECT_EQ(p.b, (std::vector<double>{40.0, 20.0}));
}

TEST(SubjectPairing, ExactMessages) {
  const Value pre(std::string("pre")), post(std::string("post"));
  // Repeated observations are refused, not averaged: S1 has two values at "pre".
  EXPECT_EQ(message_of([&] {
              pair_on_subject(texts({"pre", "pre", "post"}), Column::floats({1, 2, 3}), texts({"S1", "S1", "S1"}), pre,
                              post, "time", "id");
            }),
            "1 value(s) of 'id' occur more than once within the same level of 'time' (for "
            "example 'S1'). A paired test needs exactly one observation per subject per "
            "condition.");
  // S1 is complete and S2 has no "post", which leaves one pair, and one difference has no spread
  // to test.
  EXPECT_EQ(message_of([&] {
              pair_on_subject(texts({"pre", "post", "pre"}), Column::floats({1, 2, 3}), texts({"S1", "S1", "S2"}), pre,
                              post, "time", "id");
            }),
            "Only 1 subject(s) have a value for both 'pre' and 'post'. A paired test needs at "
            "least two complete pairs.");
  EXPECT_EQ(message_of([&] {
              pair_on_subject(texts({"x", "y"}), Column::floats({1, 2}), texts({"S1", "S2"}), pre, post, "time", "id");
            }),
            "No observations for 'time' at levels 'pre' / 'post'.");
  // When just one of the two levels is absent, the message names that level alone.
  EXPECT_EQ(
      message_of([&] {
        pair_on_subject(texts({"pre", "pre"}), Column::floats({1, 2}), texts({"S1", "S2"}), pre, post, "time", "id");
      }),
      "No observations for 'time' = 'post'.");
  // A numeric subject is quoted as written.
  EXPECT_EQ(
      message_of([&] {
        // "post" is absent here too, yet the message is about the duplicate: that check comes
        // before the one for an empty level.
        pair_on_subject(texts({"pre", "pre"}), Column::floats({1, 2}), Column::ints({7, 7}), pre, post, "time", "id");
      }).find("(for example 7)") != std::string::npos,
      true);
}

TEST(SubjectPairing, LongFrameAndCompleteSubjects) {
  const Column cond = texts({"a", "b", "c", "a", "b", "a", "b", "c"});
  // The second list is the null mask: the 1 marks subject 3's "b" as missing, so the 0 stored
  // there is not a score.
  const Column vals = Column::floats({1, 2, 3, 4, 5, 6, 0, 8}, {0, 0, 0, 0, 0, 0, 1, 0});
  const Column subj = Column::ints({1, 1, 1, 2, 2, 3, 3, 3});
  const Table t = subject_long_frame(cond, vals, subj, "cond", "score", "id");
  ASSERT_EQ(t.cols(), 3u);
  // The column is called "Subject" whatever name is passed in; "id" serves for the messages.
  // Integer subjects are turned into text, so 1 is read back as "1".
  EXPECT_EQ(t.column_labels()[2], "Subject");
  EXPECT_EQ(t.rows(), 7u);  // the row with a missing value is gone
  EXPECT_EQ(std::get<std::string>(t.cell(0, 2)), "1");
  const Table complete = keep_complete_subjects(t, "cond");
  // Subject 1 has a, b, c; subject 2 lacks c; subject 3 lost b with its missing value.
  EXPECT_EQ(complete.rows(), 3u);
  for (std::size_t i = 0; i < complete.rows(); ++i) EXPECT_EQ(std::get<std::string>(complete.cell(i, 2)), "1");
  EXPECT_EQ(message_of([&] {
              // The last row now belongs to subject 1, who already has a "c".
              subject_long_frame(cond, vals, Column::ints({1, 1, 1, 2, 2, 3, 3, 1}), "cond", "score", "id");
            }),
            "1 value(s) of 'id' occur more than once within the same level of 'cond' (for "
            "example 1). A repeated-measures design needs one observation per subject per "
            "condition.");
  EXPECT_EQ(message_of([&] {
              // The only condition is masked, so no row is left.
              subject_long_frame(Column::texts({"a"}, {1}), Column::floats({1}), Column::ints({1}), "cond", "score",
                                 "id");
            }),
            "No observations with both 'cond' and 'id' present.");
}

TEST(PlainDtypes, MasksDroppedAndNullableIntsBecomeFloats) {
  Table t;
  t.add_column("i", Column::ints({1, 2, 3}, {0, 0, 0}));
  // An integer cannot hold NaN, so a masked entry turns the whole column into floats; column "i"
  // has an empty mask and stays Int.
  t.add_column("j", Column::ints({1, 2, 3}, {0, 1, 0}));
  t.add_column("s", Column::texts({"a", "b", "c"}));
  const Table p = coerce_plain_dtypes(t);
  EXPECT_EQ(p.column(0).kind(), ValueKind::Int);
  EXPECT_FALSE(p.column(0).has_nulls());
  EXPECT_EQ(p.column(1).kind(), ValueKind::Float);
  EXPECT_TRUE(std::isnan(p.column(1).float_data()[1]));
  EXPECT_EQ(p.column(2).kind(), ValueKind::Text);
}

}  // namespace
}  // namespace tvx::stats
