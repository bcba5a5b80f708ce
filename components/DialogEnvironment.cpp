/*
 * Writes the files the login dialog reads in a product root: for each help topic, a key-to-id
 * entry in section FrmPassword of HelpIds.txt, an HTML page named after the id, and a link in a
 * contents page; then messages.ini with two default message texts. Every page is built by page(),
 * and every file is written atomically with mode 0644.
 */
#include "components/DialogEnvironment.h"

#include "components/MessageTexts.h"
#include "platform/AtomicFile.h"
#include "platform/ProfileStrings.h"

#include <string>

namespace varnel::components {

namespace {

// The id serves twice: as the value stored under the key and as the name of the topic's page file.
struct HelpTopic {
    const char* key; // the help key that a tag carries between two "#"
    int id;
    const char* title;
    const char* text;
};

// The login dialog's help keys. Only the form and its command buttons take part in F1; the other keys
// are kept so that the file stays complete.
constexpr HelpTopic kTopics[] = {
    {"c54", 54, "Signing on",
     "Type your operator name and your password, then press <b>Ok</b>. Names and passwords are taken in "
     "capital letters; an apostrophe cannot be typed. After three refused attempts the sign-on ends."},
    {"c55", 55, "Choosing the database",
     "<b>Select Database</b> (or <b>Select DSN</b>) lets you point Varnel at another data source or at a "
     "folder of database files."},
    {"c56", 56, "Leaving without signing on", "<b>Exit</b> (or Esc) closes the dialog without signing on."},
    {"c57", 57, "Confirming the sign-on",
     "<b>Ok</b> checks the database and your entry and signs you on. Enter in the password box presses it."},
    {"c58", 58, "Database provider", "Shows whether Varnel works with SQL Server or with database files."},
    {"c59", 59, "Hybrid option", "The hybrid option is kept by Varnel itself."},
    {"c60", 60, "System login", "The sign-on of the Varnel system."},
    {"c61", 61, "Hybrid option", "The hybrid option is kept by Varnel itself."},
    {"c62", 62, "Hybrid option", "The hybrid option is kept by Varnel itself."},
    {"c63", 63, "Copyright", "The copyright notice of Varnel."},
    {"c64", 64, "Password", "Your password, at most 10 characters. It is never shown."},
    {"c65", 65, "Operator", "Your operator name, at most 25 characters."},
};

// Title and body go in as given, without escaping, so a topic text may carry markup such as <b>;
// each page links back to index.html.
std::string page(const std::string& title, const std::string& body) {
    return "<html><head><title>" + title + "</title></head><body><h2>" + title + "</h2><p>" + body +
           "</p><p><a href=\"index.html\">Contents</a></p></body></html>\n";
}

} // namespace

void writeDialogEnvironment(const std::filesystem::path& dir) {
    const std::filesystem::path help = dir / "drive_c/varnel/Help";
    std::filesystem::create_directories(help / "Varnel");

    platform::IniDocument ids(help / "HelpIds.txt");
    std::string contents;
    // For example, the topic {"c57", 57, ...} sets c57=57 under FrmPassword, writes Varnel/57.html
    // and adds a contents entry linking 57.html under its title.
    for (const HelpTopic& topic : kTopics) {
        ids.set("FrmPassword", topic.key, std::to_string(topic.id));
        platform::writeFileAtomically(help / "Varnel" / (std::to_string(topic.id) + ".html"),
                                      page(topic.title, topic.text), 0644);
        contents += "<li><a href=\"" + std::to_string(topic.id) + ".html\">" + topic.title + "</a></li>";
    }
    // The ids file is saved once, after all twelve keys are set.
    ids.save(0644);
    platform::writeFileAtomically(help / "Varnel/index.html",
                                  page("Varnel 2.0 Help", "<ul>" + contents + "</ul>"), 0644);

    platform::IniDocument messages(dir / "messages.ini");
    // The texts come from defaultMessageText, so the file holds the built-in wording for these two
    // numbers.
    for (int number : {616, 1005})
        messages.set("Messages", std::to_string(number), defaultMessageText(number));
    messages.save(0644);
}

} // namespace varnel::components
