#include "components/session/DialogEnvironment.h"

#include "components/session/MessageTexts.h"
#include "platform/stores/AtomicFile.h"
#include "platform/stores/ProfileStrings.h"

#include <string>

namespace varnel::components {

namespace {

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

std::string page(const std::string& title, const std::string& body, const std::string& contentsLink) {
    return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h2>" + title +
           "</h2><p>" + body + "</p><p><a href=\"index.html\">" + contentsLink + "</a></p></body></html>\n";
}

// The topics of one language into folder: one page a help id and the contents page. A language's
// help.ini (a section a help key, with Title and Text; [Help] with the help's Title and the Contents link)
// replaces the English texts it has.
void writeTopics(const std::filesystem::path& folder, const platform::IniDocument* language) {
    const auto text = [&](const std::string& section, const char* key, const char* english) {
        return language ? language->get(section, key).value_or(english) : std::string(english);
    };
    std::filesystem::create_directories(folder);
    const std::string contentsLink = text("Help", "Contents", "Contents");
    std::string contents;
    for (const HelpTopic& topic : kTopics) {
        const std::string title = text(topic.key, "Title", topic.title);
        platform::writeFileAtomically(folder / (std::to_string(topic.id) + ".html"),
                                      page(title, text(topic.key, "Text", topic.text), contentsLink), 0644);
        contents += "<li><a href=\"" + std::to_string(topic.id) + ".html\">" + title + "</a></li>";
    }
    platform::writeFileAtomically(
        folder / "index.html",
        page(text("Help", "Title", "Varnel 2.0 Help"), "<ul>" + contents + "</ul>", contentsLink), 0644);
}

} // namespace

void writeDialogEnvironment(const std::filesystem::path& dir) {
    const std::filesystem::path help = dir / "drive_c/varnel/Help";
    std::filesystem::create_directories(help / "Varnel");

    platform::IniDocument ids(help / "HelpIds.txt");
    for (const HelpTopic& topic : kTopics)
        ids.set("FrmPassword", topic.key, std::to_string(topic.id));
    ids.save(0644);
    writeTopics(help / "Varnel", nullptr);
    // Each language's topics in a folder of the help file's folder named by its id.
    std::error_code error;
    for (const auto& language : std::filesystem::directory_iterator(dir / "lang", error)) {
        const std::filesystem::path texts = language.path() / "help.ini";
        if (std::filesystem::is_regular_file(texts)) {
            const platform::IniDocument topics(texts);
            writeTopics(help / "Varnel" / language.path().filename(), &topics);
        }
    }

    platform::IniDocument messages(dir / "messages.ini");
    for (int number : {616, 1005})
        messages.set("Messages", std::to_string(number), defaultMessageText(number));
    messages.save(0644);
}

} // namespace varnel::components
