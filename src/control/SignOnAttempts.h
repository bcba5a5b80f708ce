#pragma once
// How often an operator may try: sign-ons the session service refused, and empty passwords on OK.

namespace varnel {

inline constexpr int kMaxSignOnAttempts = 3;

} // namespace varnel
