#pragma once

#include <QString>

// A value of an application/x-www-form-urlencoded body, as a browser sends it: letters, digits
// and "-_.~" as they are, every other byte of the UTF-8 as %XX (upper-case hex digits).
QString EncodeFormValue(const QString& value);
