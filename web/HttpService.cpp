/*
 * Starts an answer afresh: both setters replace status, headers and body, and the error form also
 * releases an open file and zeroes its range.
 */
#include "web/HttpService.h"

namespace sonavix {

void HttpAnswer::setText(std::string_view contentType, std::string text)
{
    status = 200;
    headers.clear();
    addHeader("Content-Type", std::string(contentType));
    body = std::move(text);
}

void HttpAnswer::setError(int errorStatus)
{
    status = errorStatus;
    headers.clear();
    body.clear();
    file = FileDescriptor();
    fileOffset = 0;
    fileLength = 0;
}

HttpService::~HttpService() = default;

} // namespace sonavix
