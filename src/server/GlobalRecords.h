/*
 * Holds the fields that server answers have in common, for records to inherit, and gives the dates
 * among them a checked conversion. A derived record lists its own keys in visit and calls
 * visitBase for these. Dates stay as the received text and are parsed anew on each GetDateTime
 * call, so a bad date shows up there and not while the record is being filled.
 */
#pragma once
// The base of every server record and the server's date and paging blocks.
#include <string>
#include <vector>

#include "platform/result.h"
#include "tools/DappleTool.h"

namespace GLOBAL {

// "2020-12-16 09:09:33.000000", taken as UTC; the time-zone fields are not used.
struct DateTime {
    std::string date;
    int timezone_type = 0;
    std::string timezone;

    // Fails on empty text too, which is what a record without this date holds, so callers must
    // test the result before using it.
    eng::Result<DappleTool::Date> GetDateTime() const;

    template <class V>
    void visit(V& v) {
        v("date", date);
        v("timezone_type", timezone_type);
        v("timezone", timezone);
    }
};

struct Pagination {
    int last = 0, current = 0, numItemsPerPage = 0, first = 0, pageCount = 0, totalCount = 0, pageRange = 0,
        startPage = 0, endPage = 0, previous = 0;
    std::vector<int> pagesInRange;
    int firstPageInRange = 0, lastPageInRange = 0, currentItemCount = 0, firstItemNumber = 0, lastItemNumber = 0;

    template <class V>
    void visit(V& v) {
        v("last", last);
        v("current", current);
        v("numItemsPerPage", numItemsPerPage);
        v("first", first);
        v("pageCount", pageCount);
        v("totalCount", totalCount);
        v("pageRange", pageRange);
        v("startPage", startPage);
        v("endPage", endPage);
        v("previous", previous);
        v("pagesInRange", pagesInRange);
        v("firstPageInRange", firstPageInRange);
        v("lastPageInRange", lastPageInRange);
        v("currentItemCount", currentItemCount);
        v("firstItemNumber", firstItemNumber);
        v("lastItemNumber", lastItemNumber);
    }
};

struct BaseMessage {
    int status = 0;
    int errorCode = 0;
    std::string message;
    std::string fullErrorMessage;
    DateTime scriptDateTime, inGameDateTime, irlDateTime;
    Pagination paging;

    eng::Result<DappleTool::Date> GetScriptDateTime() const { return scriptDateTime.GetDateTime(); }
    eng::Result<DappleTool::Date> GetInGameDateTime() const { return inGameDateTime.GetDateTime(); }
    eng::Result<DappleTool::Date> GetIrlDateTime() const { return irlDateTime.GetDateTime(); }

    // Separate from visit because a derived record's visit hides the one here and nothing is
    // virtual. A key added to this list reaches the records that call visitBase, so it must not
    // clash with their own keys.
    template <class V>
    void visitBase(V& v) {
        v("status", status);
        v("errorCode", errorCode);
        v("message", message);
        v("fullErrorMessage", fullErrorMessage);
        v("scriptDateTime", scriptDateTime);
        v("inGameDateTime", inGameDateTime);
        v("irlDateTime", irlDateTime);
        v("paging", paging);
    }
    template <class V>
    void visit(V& v) {
        visitBase(v);
    }
};

}  // namespace GLOBAL
