#pragma once
// The Boost.Math policy every distribution call goes through. Undefined values (a negative
// degree of freedom, a probability outside [0, 1], a NaN argument) come back as NaN and
// overflows as infinity instead of raising, so a degenerate test result flows on as "not a
// number" and is reported as such. Include this only from .cpp files: it pulls in Boost.Math.
#include <boost/math/policies/policy.hpp>

namespace tvx::stats::detail {

using nan_policy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::denorm_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::rounding_error<boost::math::policies::ignore_error>,
    boost::math::policies::indeterminate_result_error<boost::math::policies::ignore_error>,
    // Binomial quantiles are whole numbers: round outwards as R's qbinom does.
    boost::math::policies::discrete_quantile<boost::math::policies::integer_round_up>>;

}  // namespace tvx::stats::detail
