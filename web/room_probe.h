// The page's room host seen from the module's side, for the page's tests (window.ludo.room(line), only with
// ?driver): each line of JSON asks the host what a screen would, and what the host's callbacks told is kept in
// order, with whether it came inside a call of the module's (which the host must never do).
//   {"op":"open","url":U} -> {"id":N}    {"op":"send","id":N,"text":T} -> {"sent":B}    {"op":"close","id":N}
//   {"op":"sha256","hex":H} -> {"id":N}  {"op":"random","size":N} -> {"hex":H}        {"op":"share","text":T}
//   {"op":"servers"}  {"op":"invite"}  {"op":"link","code":C}  {"op":"code-begin"}  {"op":"code-end"}
//   {"op":"options","query":Q,"protocol":P,"host":H}: the address's parsing, for any address
//   {"op":"events"} -> {"events":[{"what":"opened"|"text"|"closed"|"digest"|"shared"|"changed"|"finished", ...}]}
#pragma once

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "net/RoomHost.h"

namespace web {

class RoomProbe {
public:
    explicit RoomProbe(LudoNet::RoomHost& host);
    ~RoomProbe();
    RoomProbe(const RoomProbe&) = delete;
    RoomProbe& operator=(const RoomProbe&) = delete;

    /// One line of JSON asked, one line of JSON answered ({"ok":true,...} or {"ok":false,"error":...}).
    std::string answer(const std::string& line);

private:
    struct Socket;
    void record(nlohmann::ordered_json event);

    LudoNet::RoomHost& host_;
    std::map<int, std::unique_ptr<Socket>> sockets_;
    nlohmann::ordered_json events_ = nlohmann::ordered_json::array();
    int nextId_ = 1;
    bool inside_ = false;
    bool codeShown_ = false;
};

}  // namespace web
