#pragma once
// The session record handed over by the game and returned by the token endpoint.
#include <optional>
#include <string>

#include "GlobalRecords.h"

namespace USER {

struct Premium {
    int status = 0;
    GLOBAL::DateTime limitDate;

    template <class V>
    void visit(V& v) {
        v("status", status);
        v("limitDate", limitDate);
    }
};

struct Maintenance {
    int minMark = 0, maxMark = 0;

    template <class V>
    void visit(V& v) {
        v("minMark", minMark);
        v("maxMark", maxMark);
    }
};

struct Rules {
    Maintenance maintenance;
    GLOBAL::DateTime dateEndSpeedGame;

    template <class V>
    void visit(V& v) {
        v("maintenance", maintenance);
        v("dateEndSpeedGame", dateEndSpeedGame);
    }
};

struct AuthenticatedUser : GLOBAL::BaseMessage {
    std::string access_token;
    int expires_in = 0;
    std::string token_type;
    std::string scope;
    std::optional<std::string> refresh_token;  // none is not "": none sends no refresh request
    int airlineId = 0;
    Premium premium;
    std::optional<std::string> locale;  // none (missing) leaves the language as it is; "" is English
    std::string gameServer;
    std::string version;
    std::string sessionId;
    bool isLockout = false;
    int multiplier = 1;
    Rules rules;

    template <class V>
    void visit(V& v) {
        visitBase(v);
        v("access_token", access_token);
        v("expires_in", expires_in);
        v("token_type", token_type);
        v("scope", scope);
        v("refresh_token", refresh_token);
        v("airlineId", airlineId);
        v("premium", premium);
        v("locale", locale);
        v("gameServer", gameServer);
        v("version", version);
        v("sessionId", sessionId);
        v("isLockout", isLockout);
        v("multiplier", multiplier);
        v("rules", rules);
    }

    // Lenient parse of a session text; an error when the text is not a JSON object.
    static eng::Result<AuthenticatedUser> fromJson(const std::string& text);
    std::string toJson() const;

    // What a text must hold to stand for a session.
    enum class Form {
        Session,      // the whole record (deep link, "authUser", a replacement): also gameServer
        TokenAnswer,  // a refresh answer that is merged: also refresh_token
    };
    // The parse, after a check field by field: every field of the record that is present has its
    // type (text, integer, boolean, record; null counts as absent), access_token, expires_in,
    // airlineId and a readable irlDateTime are there, gameServer is a plain host name. The error
    // names the first field that fails; "{}" or an error body is never taken for a session.
    static eng::Result<AuthenticatedUser> readChecked(const std::string& text, Form form);
};

}  // namespace USER
