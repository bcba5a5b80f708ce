#pragma once
// The commands of a site's administrator on what happened and what stands (the journal of sign-ons, the
// throttles) and on the workstations to come (enrolment tokens). Each takes the words after the command and
// returns login-admin's exit status (the reason of a refusal on standard error).

#include <string>
#include <vector>

namespace varnel::admin {

// journal [--since TIME] [--until TIME] [--operator NAME] [--workstation NAME] [--format text|csv|json]
//         [--user ADMIN [--trusted]]
int journalCommand(std::vector<std::string> words);

// check [--json]: one line a finding (or a JSON array of them); 1 when there is one
int checkCommand(std::vector<std::string> words);

// enroll --count N --expires DURATION --user ADMIN [--trusted]: the tokens, one a line
int enrollCommand(std::vector<std::string> words);

// throttles [--user ADMIN [--trusted]]; throttles --lift NAME [--source LOGIN] --user ADMIN [--trusted]
int throttlesCommand(std::vector<std::string> words);

} // namespace varnel::admin
