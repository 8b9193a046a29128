// The host class "Date": six calendar fields, local time.
#include "objects/HostClasses.h"

#include <cstdio>
#include <ctime>

namespace host {

namespace {

using DateClass = HostState<DateFields>;

// A new Date is the time it was made, as in host code.
void Construct(REALobject o) {
  // The shared Construct comes first, because the assignment below needs the state to be in place.
  DateClass::Construct(o);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so a tm_year of 124 with a tm_mon of 0 becomes
  // year 2024, month 1 below.
  localtime_r(&now, &local);
  *DateClass::Of(o) = DateFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour,        local.tm_min,     local.tm_sec};
}

// The field is a template argument, so each property gets a plain function of its own to put in
// the table.
template <int DateFields::*Field>
std::intptr_t Get(REALobject o, std::intptr_t) {
  DateFields* d = DateClass::Of(o);
  return d ? d->*Field : 0;
}

// Stores the value as given and carries nothing between fields: a Month set to 13 reads back as 13
// and leaves Year alone.
template <int DateFields::*Field>
void Set(REALobject o, std::intptr_t, std::intptr_t v) {
  if (DateFields* d = DateClass::Of(o)) d->*Field = static_cast<int>(v);
}

#define DATE_FIELD(Name, field) \
  PropertyRecord(Name, "Integer", Proc(&Get<&DateFields::field>), Proc(&Set<&DateFields::field>))

abi::REALproperty gProperties[] = {
    DATE_FIELD("Year", year), DATE_FIELD("Month", month),   DATE_FIELD("Day", day),
    DATE_FIELD("Hour", hour), DATE_FIELD("Minute", minute), DATE_FIELD("Second", second),
};
#undef DATE_FIELD

abi::REALclassDefinition gDate =
    ClassRecord("Date", nullptr, DateClass::kDataSize, &Construct, &DateClass::Destruct, gProperties);

}  // namespace

void RegisterDateClass() {
  DateClass::cls = RegisterHostClass(gDate);
}

REALobject NewDateObject(const DateFields& fields) {
  REALobject o = NewObject(DateClass::cls);
  *DateClass::Of(o) = fields;
  return o;
}

std::optional<DateFields> DateObjectFields(REALobject date) {
  DateFields* d = DateClass::Of(date);
  return d ? std::optional(*d) : std::nullopt;
}

// Every field but the year is padded to two digits, so 5 March 2024, 07:08:09 gives "2024-03-05
// 07:08:09".
std::string DateText(const DateFields& f) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                f.second);
  return text;
}

}  // namespace host
