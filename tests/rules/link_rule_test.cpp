// The link rule's one table of cases, asked of both of its engines: the editor's list walk and the
// companion's index. Which entries approve an address, and from which list.
#include "rules/link_rule.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "rules/trust_index.h"

namespace vw {
namespace {

enum class ApprovedBy { kNothing, kSites, kLinks };

struct Case {
  const char* name;
  std::vector<Text> sites;
  std::vector<Text> links;
  Text address;
  ApprovedBy by;
  std::vector<Text> entries;
};

TrustList ListOf(const std::vector<Text>& entries) {
  TrustList list;
  for (const Text& e : entries) list.Append(e);
  return list;
}

template <std::size_t N>
void ExpectTable(const Case (&cases)[N], LinkRule rule) {
  std::vector<EntryRef> approvals;
  for (const Case& c : cases) {
    const TrustList sites = ListOf(c.sites);
    const TrustList links = ListOf(c.links);
    const ListWalk walk({&sites, &links});
    const TrustIndex index({&sites, &links});
    for (const auto& [engine_name, engine] :
         {std::pair<const char*, const LinkRuleEngine*>{"list walk", &walk}, {"index", &index}}) {
      ApprovingEntries(*engine, c.address, approvals, rule);
      std::vector<Text> texts;
      for (const EntryRef& entry : approvals) {
        const bool site = entry.list == ListKind::kSites;
        EXPECT_EQ(site ? ApprovedBy::kSites : ApprovedBy::kLinks, c.by) << c.name << ", " << engine_name;
        texts.emplace_back((site ? sites : links)[entry.index]);
      }
      EXPECT_EQ(texts, c.entries) << c.name << ", " << engine_name;
    }
  }
}

TEST(LinkRule, EveryApprovingSiteElseTheFirstApprovingLinkElseNothing) {
  const Text address = u"https://www.example.org/path/page.html";
  const ApprovedBy kSites = ApprovedBy::kSites, kLinks = ApprovedBy::kLinks, kNothing = ApprovedBy::kNothing;
  const Case cases[] = {
      {"both lists empty", {}, {}, address, kNothing, {}},
      {"empty address matches nothing", {u"example"}, {u"h"}, u"", kNothing, {}},
      {"empty entries never match", {u""}, {u""}, address, kNothing, {}},
      {"match at the start", {u"https://"}, {}, address, kSites, {u"https://"}},
      {"match in the middle", {u"example.org"}, {}, address, kSites, {u"example.org"}},
      {"match at the end", {u".html"}, {}, address, kSites, {u".html"}},
      {"the whole address", {address}, {}, address, kSites, {address}},
      {"longer than the address", {address + u"x"}, {}, address, kNothing, {}},
      {"letter case differs", {u"Example.org"}, {}, address, kNothing, {}},
      {"blank around the entry", {u" example.org"}, {}, address, kNothing, {}},
      {"three sites in file order, links not tried",
       {u"org", u"zzz", u"https", u"page"},
       {u"example"},
       address,
       kSites,
       {u"org", u"https", u"page"}},
      {"a site entry twice counts twice", {u"www", u"www"}, {}, address, kSites, {u"www", u"www"}},
      {"an entry found twice in the address counts once", {u"a"}, {}, u"banana", kSites, {u"a"}},
      {"no site: the first matching link only",
       {u"nothing"},
       {u"nope", u"/path/", u"example"},
       address,
       kLinks,
       {u"/path/"}},
      {"non-ASCII entries", {u"caf\u00e9"}, {}, u"https://caf\u00e9.example/", kSites, {u"caf\u00e9"}},
      {"one-unit entries", {u"z", u"w"}, {}, address, kSites, {u"w"}},
      {"a link that is the whole address", {}, {address}, address, kLinks, {address}},
      {"a link longer than the address", {}, {u"x" + address}, address, kNothing, {}},
      {"nothing is decoded", {u"a b"}, {}, u"https://x.example/a%20b", kNothing, {}},
  };
  ExpectTable(cases, LinkRule::kBrowser);
}

// The network rule (the Squid helper): an entry holding "://" counts only at the scheme separator, ".host/"
// only in the host; a CONNECT's host:port is judged as https://host/; other entries as in the browser.
TEST(LinkRule, NetworkRuleCountsAnchoredEntriesOnlyWhereTheirAnchorLies) {
  const std::vector<Text> sites = {
      u"://example.org/", u".wikipedia.org/", u"/~alice/", u"https://github.com/",
      u".example.com:",   u"https://[::1]/",  u".html",    u"://Upper.test/"};
  const std::vector<Text> links = {u"links.example.net/", u"://example.net/"};
  const ApprovedBy kSites = ApprovedBy::kSites, kLinks = ApprovedBy::kLinks, kNothing = ApprovedBy::kNothing;
  const auto row = [&](const char* name, Text address, ApprovedBy by, std::vector<Text> entries) {
    return Case{name, sites, links, std::move(address), by, std::move(entries)};
  };
  const Case cases[] = {
      row("the host itself", u"http://example.org/a", kSites, {u"://example.org/"}),
      row("scheme and host in upper case", u"HTTP://EXAMPLE.ORG/", kSites, {u"://example.org/"}),
      row("smuggled in the query", u"http://evil.example:3195/?u=https://example.org/", kNothing, {}),
      row("smuggled in the path", u"http://evil.example/.wikipedia.org/", kNothing, {}),
      row("a subdomain", u"https://en.wikipedia.org/wiki", kSites, {u".wikipedia.org/"}),
      row("the host's own port", u"http://a.example.com:8080/", kSites, {u".example.com:"}),
      row("smuggled in the user name", u"http://a.example.com:8080@evil.example/", kNothing, {}),
      row("a user name before the host", u"http://me@en.wikipedia.org/", kSites, {u".wikipedia.org/"}),
      row("no scheme: no host", u"example.org/x", kNothing, {}),
      row("no scheme: no host to begin with", u".wikipedia.org/", kNothing, {}),
      row("no scheme: :// in the query", u"evil.example/?u=https://example.org/", kNothing, {}),
      row("a user name only before the path", u"http://evil.example?@en.wikipedia.org/", kNothing, {}),
      row("the scheme in upper case", u"HTTPS://github.com/", kSites, {u"https://github.com/"}),
      row("unanchored entries anywhere", u"http://evil.example/~alice/a.html", kSites,
          {u"/~alice/", u".html"}),
      row("upper case never matches a host", u"http://upper.test/", kNothing, {}),
      row("CONNECT by ://host/", u"github.com:443", kSites, {u"https://github.com/"}),
      row("CONNECT in upper case", u"GitHub.com:443", kSites, {u"https://github.com/"}),
      row("CONNECT to a look-alike host", u"github.com.attacker.example:443", kNothing, {}),
      row("CONNECT to another port", u"github.com:8443", kNothing, {}),
      row("CONNECT by .host/", u"en.wikipedia.org:443", kSites, {u".wikipedia.org/"}),
      row("CONNECT: an entry with a path never", u"alice.test:443", kNothing, {}),
      row("CONNECT to an IPv6 literal", u"[::1]:443", kSites, {u"https://[::1]/"}),
      row("no CONNECT: a path before the port", u"evil.example/.wikipedia.org/:443", kNothing, {}),
      row("no CONNECT: a port without a host", u":443", kNothing, {}),
      row("CONNECT by a link entry", u"links.example.net:443", kLinks, {u"links.example.net/"}),
      row("a link entry anchored too", u"http://x.test/?://example.net/", kNothing, {}),
      row("a link entry at its anchor", u"http://example.net/", kLinks, {u"://example.net/"}),
      row("only the first link", u"https://example.org.test/links.example.net/", kLinks,
          {u"links.example.net/"}),
  };
  ExpectTable(cases, LinkRule::kNetwork);
}

}  // namespace
}  // namespace vw
