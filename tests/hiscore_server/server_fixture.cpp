/*
 * Hiscore server tests share these helpers. LinkedApi points a TServerApi at the server functions
 * linked into the test program. ReplyRows, DataRows and DataModes turn reply and data-file XML
 * into plain rows and names. TCurrentFolder moves the current folder and the standin library
 * folder into a temporary directory for its lifetime. TServers creates servers through one
 * TServerApi, keeps each handle and frees them all when destroyed, and each of its calling helpers
 * returns the server's contents right after the call as the reply.
 */
#include "tests/hiscore_server/server_fixture.h"

#include "engine/core/xml.h"
#include "platform/win32/standin.h"

namespace hiscore_test {

// Every one of the ten members is set, so no call through this table reaches a null pointer.
TServerApi LinkedApi() {
    TServerApi api;
    api.create = &HiscoreServer_CreateLocalServer;
    api.free = &HiscoreServer_FreeLocalServer;
    api.loadServerDef = &HiscoreServer_LoadServerDefFile;
    api.setServerInfo = &HiscoreServer_SetServerInfo;
    api.requestCategories = &HiscoreServer_RequestCategoryInformation;
    api.requestScores = &HiscoreServer_RequestScores;
    api.submitScore = &HiscoreServer_SubmitScore;
    api.submitMedals = &HiscoreServer_SubmitMedals;
    api.getStatus = &HiscoreServer_GetStatus;
    api.getContents = &HiscoreServer_GetContents;
    return api;
}

std::ostream& operator<<(std::ostream& out, const TRow& row) {
    return out << "{" << row.name << ", score " << row.score << ", rank " << row.rank
               << (row.anonymous ? ", anonymous" : "") << (row.account ? ", account" : "") << "}";
}

namespace {

// Converts the node's attribute string to std::string through CStr, so callers can compare it with
// plain literals.
std::string Attribute(TXmlNode& node, const char* name) {
    return node.GetAttribute(name).CStr();
}

// The children named `name` of `parent`, in document order.
std::vector<TXmlNode*> Children(TXmlNode& parent, const char* name) {
    std::vector<TXmlNode*> found;
    // Rewinds the child cursor that NextChild advances and that the parent holds, so each call
    // starts at the first child whatever an earlier walk left behind.
    parent.ResetChildren();
    str childName;
    TXmlNode* child = nullptr;
    while (parent.NextChild(childName, child)) {
        if (childName == str(name)) {
            found.push_back(child);
        }
    }
    return found;
}

} // namespace

std::vector<TRow> ReplyRows(const std::string& reply) {
    TXmlNode root;
    root.Parse(reply.c_str());
    TXmlNode* hiscore = root.FindChild("hiscore");
    // A reply without a hiscore element, or without its scores child, gives an empty vector rather
    // than an error.
    TXmlNode* scores = hiscore ? hiscore->FindChild("scores") : nullptr;
    std::vector<TRow> rows;
    if (!scores) {
        return rows;
    }
    for (TXmlNode* node : Children(*scores, "score")) {
        TRow row;
        row.name = Attribute(*node, "name");
        // A score or rank attribute that is not a number makes std::stoi throw, which fails the
        // calling test.
        row.score = std::stoi(Attribute(*node, "score"));
        row.rank = std::stoi(Attribute(*node, "rank"));
        // Replies spell the flags "true"; any other text counts as false.
        row.anonymous = Attribute(*node, "anonymous") == "true";
        row.account = Attribute(*node, "account") == "true";
        rows.push_back(row);
    }
    return rows;
}

std::vector<TRow> DataRows(const std::string& data, const std::string& mode) {
    TXmlNode root;
    root.Parse(data.c_str());
    std::vector<TRow> rows;
    for (TXmlNode* scores : Children(root, "scores")) {
        // Several scores elements may exist, one per mode; only those whose gamemode matches are
        // read, and their rows are appended in file order.
        if (Attribute(*scores, "gamemode") != mode) {
            continue;
        }
        for (TXmlNode* node : Children(*scores, "row")) {
            TRow row;
            row.name = Attribute(*node, "name");
            row.score = std::stoi(Attribute(*node, "score"));
            row.rank = std::stoi(Attribute(*node, "rank"));
            // The data file spells the flag "1", unlike replies, and carries no account flag, so
            // account stays false in these rows.
            row.anonymous = Attribute(*node, "anonymous") == "1";
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<std::string> DataModes(const std::string& data, const std::string& element) {
    TXmlNode root;
    root.Parse(data.c_str());
    std::vector<std::string> modes;
    for (TXmlNode* node : Children(root, element.c_str())) {
        modes.push_back(Attribute(*node, "gamemode"));
    }
    return modes;
}

// mOldFolder is read before the body changes the folder; mDir, declared first, is constructed
// before it, so the temporary folder already exists when it becomes current.
TCurrentFolder::TCurrentFolder() : mOldFolder(std::filesystem::current_path()) {
    std::filesystem::current_path(mDir.Path());
    standin::SetLibraryFolder(mDir.Path().string());
}

TCurrentFolder::~TCurrentFolder() {
    standin::SetLibraryFolder("");
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if the old folder is gone; the
    // folder changes back before mDir is destroyed, because members are destroyed after this body.
    std::filesystem::current_path(mOldFolder, ignored);
}

// Frees each handle that Configured or FromServerDef stored, in creation order; mApi is a
// reference, so the api passed in must outlive this object.
TServers::~TServers() {
    for (void* server : mServers) {
        mApi.free(server);
    }
}

void* TServers::Configured(const std::vector<const char*>& modes, const char* game,
                           const char* key) {
    void* server = mApi.create();
    EXPECT_NE(server, nullptr);
    mServers.push_back(server);
    // The mutable copy gives setServerInfo a const char** array, which the const vector's data()
    // (const char* const*) cannot; the last two arguments pass no further entries.
    std::vector<const char*> names = modes;
    mApi.setServerInfo(server, game, key, names.data(), static_cast<int>(names.size()), nullptr, 0);
    return server;
}

void* TServers::FromServerDef() {
    void* server = mApi.create();
    EXPECT_NE(server, nullptr);
    mServers.push_back(server);
    mApi.loadServerDef(server);
    return server;
}

std::string TServers::Submit(void* server, int score, const char* user, const char* password,
                             const char* mode) {
    // Game "game" and key "key" are fixed, so a submission only matches a server configured with
    // those defaults.
    mApi.submitScore(server, "game", mode, user, password, "uid", "1.0", "data", score, "key");
    return Reply(server);
}

std::string TServers::Scores(void* server, const char* mode, const char* table,
                             const char* player) {
    mApi.requestScores(server, "game", mode, table, player);
    return Reply(server);
}

// Returns whatever getContents holds now, so it must be read right after the call whose reply is
// wanted.
std::string TServers::Reply(void* server) const {
    return mApi.getContents(server);
}

} // namespace hiscore_test
