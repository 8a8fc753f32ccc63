// devserver as a stand-in that behaves like a real server: whole session records from the token
// endpoint, single-use refresh tokens, an authority bound to the loopback, private key files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "devserver_fixture.h"
#include "server/UserRecords.h"

namespace {

// Sends the refresh grant as a GET with everything in the query, the token unescaped. The body is
// returned whatever the status; without any response, status becomes 0 and the body stays empty.
std::string refresh(const std::string& token, long* status) {
    CURL* e = curl_easy_init();
    std::string body;
    const std::string url = Devserver::baseUrl + "/oauth/v2/token?client_id=" + Devserver::clientId +
                            "&client_secret=" + Devserver::clientSecret + "&grant_type=refresh_token&refresh_token=" +
                            token;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_CAINFO, Devserver::caFile.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
        static_cast<std::string*>(u)->append(d, s * n);
        return s * n;
    });
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(e);
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, status);
    curl_easy_cleanup(e);
    return body;
}

}  // namespace

TEST(Devserver, RefreshAnswersTheWholeSessionAndSpendsTheToken) {
    // Asking for a locale here lets the test see that the refreshed session keeps it.
    auto first = USER::AuthenticatedUser::fromJson(Devserver::session({"--locale", "fr"}));
    ASSERT_TRUE(first.ok());
    long status = 0;
    auto answer = USER::AuthenticatedUser::fromJson(refresh(*first->refresh_token, &status));
    ASSERT_EQ(status, 200);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->gameServer, first->gameServer);
    EXPECT_EQ(answer->locale, "fr");
    EXPECT_EQ(answer->multiplier, first->multiplier);
    EXPECT_FALSE(answer->irlDateTime.date.empty());
    EXPECT_NE(answer->refresh_token, first->refresh_token);

    // Only the status matters from here on. The first token was used up by the call above, and the
    // next call spends its replacement too.
    refresh(*first->refresh_token, &status);
    EXPECT_EQ(status, 400);  // spent
    refresh(*answer->refresh_token, &status);
    EXPECT_EQ(status, 200);  // the rotated one works once
}

TEST(Devserver, AuthorityIsBoundToTheLoopbackAndKeysArePrivate) {
    ASSERT_FALSE(Devserver::session().empty());  // so that tokens.json exists
    FILE* f = std::fopen(Devserver::caFile.c_str(), "r");
    ASSERT_NE(f, nullptr);
    X509* ca = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(ca, nullptr);
    int critical = 0;
    // Returns a newly allocated structure that has to be freed below, or null when the certificate
    // lacks the extension.
    auto* nc = static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(ca, NID_name_constraints, &critical, nullptr));
    ASSERT_NE(nc, nullptr);
    // A critical extension must be enforced: a verifier that does not understand it has to reject
    // the certificate.
    EXPECT_EQ(critical, 1);
    EXPECT_GE(sk_GENERAL_SUBTREE_num(nc->permittedSubtrees), 2);
    NAME_CONSTRAINTS_free(nc);
    X509_free(ca);

    // The token store is written with the first session it hands out.
    ASSERT_TRUE(USER::AuthenticatedUser::fromJson(Devserver::session({})).ok());
    for (const char* name : {"ca.key", "server.key", "server.json", "tokens.json"}) {
        struct stat st {};
        ASSERT_EQ(::stat((Devserver::state / name).c_str(), &st), 0) << name;
        // The mask keeps the group and other bits: 0600 gives 0 and passes, while 0644 leaves 044
        // and fails.
        EXPECT_EQ(st.st_mode & 077, 0u) << name;
    }
}
