/*
 * Runs one synchronous HTTP exchange through the http client layer. WebRequest opens the internet,
 * connection and request handles in that order, then completes the header text, sends the request,
 * and reads the body and the raw header block. It closes the handles in reverse order and lets
 * ScanRawHeaders take the redirect target and cookies out of that block. A handle that fails to
 * open makes WebRequest close the ones already open and return an empty array before any field of
 * the request is written. The helpers in the anonymous namespace keep no state of their own.
 */
#include "web/web_request.h"

#include <string>

#include "text/byte_array.h"
#include "text/delimited.h"
#include "text/text_basic.h"
#include "text/text_blanks.h"
#include "text/text_convert.h"
#include "text/text_search.h"
#include "text/text_split.h"
#include "web/cookie_merge.h"
#include "web/http_client.h"
#include "web/url_parts.h"

namespace lumerin {

namespace {

// The User-Agent value: the header text's own, else the default one.
Text ChooseAgent(std::string_view extraHeaders) {
  // A lower-case "user-agent:" line also counts here, so the fixed default is sent only when the
  // header text names no agent in any spelling.
  if (FindText(extraHeaders, "User-Agent:", 0, true) == -1) return kDefaultUserAgent;
  const Text agent = TrimBoth(TextBetween(extraHeaders, "User-Agent:", "\r\n"));
  // When the text between the name and the next CR LF is blank, the value is read from the whole
  // header text by HeaderValue instead.
  return agent.empty() ? HeaderValue(extraHeaders) : agent;
}

std::uint32_t RequestFlags(const WebRequestParameters& request) {
  // Every request gets these two flags; a present cookie list, even an empty one, also turns off
  // the process-wide cookie store.
  std::uint32_t flags = BitOr({kFlagReload, kFlagNeedFile});
  if (request.cookieList) flags = BitOr({flags, kFlagNoCookies});
  if (request.noRedirect) flags = BitOr({flags, kFlagNoAutoRedirect});
  const bool secure = ToLowerText(TextLeft(request.url, 5)) == "https";
  return BitOr({flags, secure ? kFlagSecure : kFlagIgnoreRedirectToHttps});
}

// Appends the default lines the header text lacks, and the caller's cookies.
void CompleteHeaderText(WebRequestParameters& request) {
  Text& headers = request.extraHeaders;
  // The checks are case-sensitive substrings anywhere in the text, so "referer: x" still gets a
  // Referer line and "X-Accept: y" counts as having Accept. An empty text starts without a leading
  // CR LF.
  if (FindText(headers, "Referer:") == -1) {
    headers = headers.empty() ? ConcatText({"Referer: ", request.url})
                              : ConcatText({headers, "\r\nReferer: ", request.url});
  }
  // Because the Referer step leaves the text non-empty, each later line can safely begin with CR
  // LF.
  if (FindText(headers, "Accept:") == -1) headers = ConcatText({headers, "\r\nAccept: */*"});
  if (FindText(headers, "Accept-Language:") == -1) {
    headers = ConcatText({headers, "\r\nAccept-Language: zh-cn"});
  }
  if (FindText(headers, "Content-Type:") == -1) {
    headers = ConcatText({headers, "\r\nContent-Type: application/x-www-form-urlencoded"});
  }
  // An empty list sends no Cookie line but still counts as present for RequestFlags.
  if (request.cookieList && !request.cookieList->empty()) {
    headers = ConcatText({headers, "\r\nCookie: ", *request.cookieList});
  }
}

// Reads the whole answer body in blocks.
ByteArray ReadBody(http::RequestHandle& handle) {
  ByteArray body;
  while (true) {
    // A new block is used each round and only its delivered prefix is kept. A 2500-byte body
    // arrives as 1024, 1024 and 452 bytes, and a 0 then ends the loop.
    ByteArray block = BlankBytes(kBodyBlockSize);
    const int delivered = http::ReadResponse(handle, block);
    if (delivered == 0) break;
    body.insert(body.end(), block.begin(), block.begin() + delivered);
  }
  return body;
}

// The raw header block, or kRawHeaderBufferSize spaces when it cannot be had.
Text RawHeaderBlock(const http::RequestHandle& handle) {
  Text buffer = BlankText(kRawHeaderBufferSize);
  // The result is ignored. On failure the buffer keeps its blanks and holds no zero, so find gives
  // npos and all kRawHeaderBufferSize spaces are kept. On success the block ends at the first
  // zero.
  static_cast<void>(http::QueryInfo(handle, kQueryRawHeadersCrLf, buffer));
  return buffer.substr(0, buffer.find('\0'));
}

}  // namespace

ByteArray WebRequest(WebRequestParameters& request) {
  // Only 1 means POST; whether a body is sent is decided separately by method != 0.
  const Text verb = request.method == 1 ? "POST" : "GET";
  const Text agent = ChooseAgent(request.extraHeaders);

  ClientLimits limits;
  limits.totalDeadline = request.deadline;
  http::InternetHandle internet =
      request.proxy
          ? http::OpenInternet(agent, kInternetOpenTypeProxy, ConcatText({"http=", *request.proxy}),
                               "", limits)
          : http::OpenInternet(agent, kInternetOpenTypeDirect, std::nullopt, std::nullopt, limits);
  if (!internet.IsOpen()) return ByteArray();

  http::ConnectionHandle connection =
      http::Connect(internet, UrlHost(request.url), UrlPort(request.url), kInternetServiceHttp);
  if (connection.IsOpen() && !request.unixSocket.empty()) {
    http::UseUnixSocket(connection, request.unixSocket);
  }
  if (connection.IsOpen() && !request.caFile.empty()) http::UseCaFile(connection, request.caFile);
  if (!connection.IsOpen()) {
    internet.Close();
    return ByteArray();
  }

  http::RequestHandle handle =
      http::OpenRequest(connection, verb, UrlPath(request.url), "HTTP/1.1", RequestFlags(request));
  if (!handle.IsOpen()) {
    connection.Close();
    internet.Close();
    return ByteArray();
  }

  // This runs only after all three handles are open, so a request that cannot be opened leaves
  // extraHeaders as it was passed.
  CompleteHeaderText(request);
  if (request.method == 0) {
    http::SendRequest(handle, request.extraHeaders, std::nullopt, request.stop);
  } else {
    // The bytes are written back into request, so the caller sees the exact body that was sent.
    if (BytesLength(request.postBytes) == 0) request.postBytes = TextToBytes(request.postText);
    http::SendRequest(handle, request.extraHeaders, ByteView(request.postBytes), request.stop);
  }
  // These values are read from the request handle, so they must be taken before it is closed.
  request.status = http::SendStatusOf(handle);
  request.httpStatus = http::AnswerStatusOf(handle);
  request.retryAfter = http::RetryAfterOf(handle);

  const ByteArray body = ReadBody(handle);
  request.rawHeaders = RawHeaderBlock(handle);
  handle.Close();
  connection.Close();
  internet.Close();

  // The scan works only on the request's fields, so it can run after every handle is closed.
  ScanRawHeaders(request);
  return body;
}

void ScanRawHeaders(WebRequestParameters& request) {
  // Cleared first, so a stale value never survives, not even when the block is only spaces.
  request.newCookies.clear();
  const TextArray lines = SplitText(request.rawHeaders, "\r\n");
  // ArrayElement counts from 1, hence the range 1 to ArrayCount.
  for (int i = 1; i <= ArrayCount(lines); ++i) {
    const Text line = ArrayElement(lines, i);
    // This is a substring match, so "Content-Location:" matches too, and the last matching line
    // wins.
    if (FindText(line, "Location:") != -1) request.location = HeaderValue(line);
    if (FindText(line, "Set-Cookie") != -1) {
      // The value is cut at the first ";", which drops the attributes. A cookie with no ";" at all
      // adds an empty part.
      request.newCookies =
          ConcatText({request.newCookies, TrimBoth(TextBetween(line, "Set-Cookie:", ";")), "; "});
    }
  }
  // Drops the trailing "; " left by the loop: "a=1; b=2; " becomes "a=1; b=2".
  request.newCookies = TextLeft(request.newCookies, TextLength(request.newCookies) - 2);
  if (request.cookieList) MergeCookies(*request.cookieList, request.newCookies);
  // A Location line with an empty value also leaves location empty, so the fallback applies to it.
  if (request.location.empty()) request.location = request.rawHeaders;
}

}  // namespace lumerin
