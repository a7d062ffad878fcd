/*
 * Parses the text form of the file into a Tree. Lexer turns the bytes up to the first 0x00 into
 * tokens, skipping whitespace and ';' comments while keeping the first comment. AsciiParser reads
 * tokens through a one-token lookahead and builds nodes by recursive descent: a name ending in ':'
 * starts a node, followed by comma-separated values and an optional braced block of children.
 * Array nodes collect numbers, including '*N { a: ... }' blocks, into one array value, under an
 * element limit shared by the whole parse. The version comes from the first comment, or else from
 * the header's FBXVersion node.
 */
#include "AsciiParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ParseError.h"

namespace fbxr {
namespace {

enum class TokenKind { End, Name, BareWord, Number, String, Comma, OpenBrace, CloseBrace, Star, Colon, Bad };

// offset is the byte where the token starts; integer records that a number had no '.', 'e' or 'E'
// and fit in 64 bits.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // Name, BareWord, String; the spelling of a bad token
    Number number;    // Number
    bool integer = false;
    std::uint64_t offset = 0;
};

bool isLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Spellings of infinity and NaN that some writers produce ("1.#INF", "-1.#IND", "nan(...)").
bool parseSpecialReal(std::string_view token, double& out)
{
    // A leading sign is kept for infinities and dropped for NaNs; matching ignores case and any
    // token containing '#inf' counts, so '1.#INF' and '-1.#inf' both match.
    bool negative = false;
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    const std::string t = lower(token);
    const double inf = std::numeric_limits<double>::infinity();
    if (t == "inf" || t == "infinity" || t.find("#inf") != std::string::npos) {
        out = negative ? -inf : inf;
        return true;
    }
    if (t == "nan" || t.starts_with("nan(") || t.find("#ind") != std::string::npos ||
        t.find("#qnan") != std::string::npos || t.find("#snan") != std::string::npos ||
        t.find("#nan") != std::string::npos) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

class Lexer {
public:
    explicit Lexer(std::span<const std::byte> data) : p_(reinterpret_cast<const char*>(data.data()))
    {
        // A 0x00 byte ends the text.
        const void* nul = std::memchr(p_, 0, data.size());
        // end_ stops at the first zero byte, or at the span's end when there is none.
        end_ = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p_) : data.size();
    }

    const std::optional<std::string>& firstComment() const { return firstComment_; }
    std::size_t line() const { return line_; }

    Token next();

private:
    // Reads at or past end_ return 0, so lookahead never leaves the text.
    unsigned char at(std::size_t i) const { return i < end_ ? static_cast<unsigned char>(p_[i]) : 0; }
    void skipSpaceAndComments();
    Token lexNumber();
    Token lexString();

    const char* p_;
    std::size_t end_ = 0;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    // Text of the first ';' comment met anywhere, from ';' to the end of its line; later comments
    // are skipped without being kept.
    std::optional<std::string> firstComment_;
};

void Lexer::skipSpaceAndComments()
{
    while (pos_ < end_) {
        const unsigned char c = at(pos_);
        if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (isSpace(c)) {
            ++pos_;
        } else if (c == ';') {
            const std::size_t start = pos_;
            while (pos_ < end_ && at(pos_) != '\n')
                ++pos_;
            if (!firstComment_)
                firstComment_ = std::string(p_ + start, pos_ - start);
        } else {
            break;
        }
    }
}

Token Lexer::next()
{
    skipSpaceAndComments();
    Token token;
    token.offset = pos_;
    if (pos_ >= end_)
        return token;
    const unsigned char c = at(pos_);
    switch (c) {
    case ',':
        ++pos_;
        token.kind = TokenKind::Comma;
        return token;
    case '{':
        ++pos_;
        token.kind = TokenKind::OpenBrace;
        return token;
    case '}':
        ++pos_;
        token.kind = TokenKind::CloseBrace;
        return token;
    case '*':
        ++pos_;
        token.kind = TokenKind::Star;
        return token;
    case ':':
        ++pos_;
        token.kind = TokenKind::Colon;
        return token;
    case '"': return lexString();
    default: break;
    }
    // A sign or '.' also starts a number, so a lone '-' becomes a Bad token.
    if (isDigit(c) || c == '-' || c == '+' || c == '.')
        return lexNumber();
    // Words may contain digits, '_', '-' and parentheses. A word followed, even across blank
    // lines, by ':' is a Name with the colon consumed, and the skipped lines are counted only
    // then; otherwise it is a BareWord and the whitespace is left for the next call.
    if (isLetter(c) || c == '_') {
        const std::size_t start = pos_;
        while (pos_ < end_) {
            const unsigned char d = at(pos_);
            if (!(isLetter(d) || isDigit(d) || d == '_' || d == '-' || d == '(' || d == ')'))
                break;
            ++pos_;
        }
        token.text.assign(p_ + start, pos_ - start);
        std::size_t look = pos_;
        std::size_t lines = 0;
        while (look < end_ && isSpace(at(look))) {
            if (at(look) == '\n')
                ++lines;
            ++look;
        }
        if (at(look) == ':' && look < end_) {
            pos_ = look + 1;
            line_ += lines;
            token.kind = TokenKind::Name;
        } else {
            token.kind = TokenKind::BareWord;
        }
        return token;
    }
    // Any other character becomes a one-character Bad token.
    token.kind = TokenKind::Bad;
    token.text.assign(1, static_cast<char>(c));
    ++pos_;
    return token;
}

Token Lexer::lexNumber()
{
    Token token;
    token.offset = pos_;
    const std::size_t start = pos_;
    // The first run takes digits, signs, '.', 'e' and 'E' in any order; a '.' or exponent letter
    // makes the number real.
    bool integer = true;
    while (pos_ < end_) {
        const unsigned char d = at(pos_);
        if (isDigit(d) || d == '-' || d == '+') {
            ++pos_;
        } else if (d == '.' || d == 'e' || d == 'E') {
            integer = false;
            ++pos_;
        } else {
            break;
        }
    }
    const unsigned char after = at(pos_);
    // A letter, digit, '#' or parenthesis right after that run marks a special spelling such as
    // '1.#INF' or '-nan(ind)': the run is extended and accepted only if parseSpecialReal
    // recognises it.
    if (pos_ < end_ && (isLetter(after) || isDigit(after) || after == '#' || after == '(' || after == ')')) {
        while (pos_ < end_) {
            const unsigned char d = at(pos_);
            if (!(isLetter(d) || isDigit(d) || d == '#' || d == '(' || d == ')' || d == '.' || d == '-' || d == '+' ||
                  d == '_'))
                break;
            ++pos_;
        }
        const std::string_view text(p_ + start, pos_ - start);
        double special = 0.0;
        if (!parseSpecialReal(text, special)) {
            token.kind = TokenKind::Bad;
            token.text = std::string(text);
            return token;
        }
        token.kind = TokenKind::Number;
        token.number = Number{0, special};
        return token;
    }
    std::string_view text(p_ + start, pos_ - start);
    token.kind = TokenKind::Number;
    token.integer = integer;
    // A leading '+' is stripped because from_chars does not accept it; '-' stays.
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text;
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    if (integer) {
        std::int64_t value = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (result.ec == std::errc() && result.ptr == digits.data() + digits.size()) {
            token.number = numberFromInt(value);
            // '-0' sets d to negative zero so the sign survives.
            if (negative && value == 0)
                token.number.d = -0.0;
            return token;
        }
        // Integers beyond 64 bits fall through to the real parser.
        token.integer = false;
    }
    double value = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be consumed, so '1-2' or '1e' is Bad; out-of-range results are kept and
    // handled below.
    if (result.ptr != digits.data() + digits.size() ||
        (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) || digits.empty()) {
        token.kind = TokenKind::Bad;
        token.text = std::string(text);
        return token;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow to infinity, underflow to zero, as strtod does.
        const bool tiny = lower(digits).find("e-") != std::string::npos;
        const bool neg = !digits.empty() && digits[0] == '-';
        value = tiny ? (neg ? -0.0 : 0.0)
                     : (neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    }
    token.number = numberFromReal(value);
    return token;
}

Token Lexer::lexString()
{
    Token token;
    token.offset = pos_;
    ++pos_; // opening quote
    std::string text;
    // Strings run to the next '"' and may span lines; &quot;, &cr; and &lf; become '"', CR and LF,
    // any other '&' is kept as written, and reaching the end of text first yields a Bad token.
    for (;;) {
        if (pos_ >= end_) {
            token.kind = TokenKind::Bad;
            token.text = "unterminated string";
            return token;
        }
        const char c = p_[pos_];
        if (c == '"') {
            ++pos_;
            break;
        }
        if (c == '\n')
            ++line_;
        if (c == '&') {
            const std::string_view rest(p_ + pos_, end_ - pos_);
            if (rest.starts_with("&quot;")) {
                text += '"';
                pos_ += 6;
                continue;
            }
            if (rest.starts_with("&cr;")) {
                text += '\r';
                pos_ += 4;
                continue;
            }
            if (rest.starts_with("&lf;")) {
                text += '\n';
                pos_ += 4;
                continue;
            }
        }
        text += c;
        ++pos_;
    }
    token.kind = TokenKind::String;
    token.text = std::move(text);
    return token;
}

// Version from a first comment of the form "; FBX 7.4.0 project file".
std::optional<std::uint32_t> versionFromComment(const std::string& comment)
{
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t'))
            ++i;
    };
    // Only 'FBX' followed by three single digits joined by dots matches, e.g. '; FBX 7.4.0' gives
    // 7400; anything after the third digit is ignored.
    if (i >= comment.size() || comment[i] != ';')
        return std::nullopt;
    ++i;
    skipBlanks();
    if (comment.compare(i, 3, "FBX") != 0)
        return std::nullopt;
    i += 3;
    skipBlanks();
    std::uint32_t digits[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (i >= comment.size() || !isDigit(static_cast<unsigned char>(comment[i])))
            return std::nullopt;
        digits[k] = static_cast<std::uint32_t>(comment[i] - '0');
        ++i;
        if (k < 2) {
            if (i >= comment.size() || comment[i] != '.')
                return std::nullopt;
            ++i;
        }
    }
    return 1000 * digits[0] + 100 * digits[1] + 10 * digits[2];
}

// Recursive-descent parser over the lexer with one token of lookahead; error_ is the caller's
// Error, filled by fail, and totalElements_ counts array elements across all nodes of the parse.
class AsciiParser {
public:
    AsciiParser(std::span<const std::byte> data, Error& error) : lexer_(data), error_(error) {}

    bool parse(Tree& tree);

private:
    // Lexes at most one token ahead; take moves that token out, so a reference from peek is only
    // good until the next take.
    const Token& peek()
    {
        if (!peeked_) {
            lookahead_ = lexer_.next();
            peeked_ = true;
        }
        return lookahead_;
    }
    Token take()
    {
        peek();
        peeked_ = false;
        return std::move(lookahead_);
    }
    // The message carries the token's byte offset, the lexer's current line, which can be past the
    // token after lookahead, and the names of the nodes being parsed joined by '/', e.g. ' in
    // Objects/Model'; returning false lets callers return it directly.
    bool fail(const std::string& what, const Token& at)
    {
        std::string where = " at byte " + std::to_string(at.offset) + " (line " + std::to_string(lexer_.line()) + ")";
        if (!path_.empty()) {
            where += " in ";
            for (std::size_t k = 0; k < path_.size(); ++k)
                where += (k ? "/" : "") + *path_[k];
        }
        error_ = makeError(what + where, at.offset);
        return false;
    }
    bool unexpected(const Token& at)
    {
        if (at.kind == TokenKind::End)
            return fail("Truncated file", at);
        if (at.kind == TokenKind::Bad)
            return fail("Bad token '" + at.text + "'", at);
        return fail("Unexpected token", at);
    }

    bool parseNodes(std::vector<TreeNode>& out, int depth, const std::string& parentName);
    bool parseNode(Token nameToken, TreeNode& node, int depth, const std::string& parentName);
    bool parseStarArray(std::vector<Number>* into);
    static bool isValueToken(TokenKind kind)
    {
        return kind == TokenKind::Number || kind == TokenKind::String || kind == TokenKind::BareWord ||
               kind == TokenKind::Star;
    }
    // The limit covers every array of the parse together, so many moderate arrays can also exceed
    // it.
    bool addElement(std::vector<Number>& array, const Number& n, const Token& at)
    {
        if (++totalElements_ > kMaxTotalArrayElements)
            return fail("Array too large", at);
        array.push_back(n);
        return true;
    }

    Lexer lexer_;
    Error& error_;
    Token lookahead_;
    bool peeked_ = false;
    std::uint64_t totalElements_ = 0;
    // Points at the name of each node being parsed, outermost first; those nodes stay in place
    // until their parse returns, so the pointers remain valid while used.
    std::vector<const std::string*> path_;
};

// Bare words in value positions become numbers: nan, inf and infinity in any case as special
// reals, any other word as the character code of its first letter, e.g. 'Y' gives 89.
Number bareWordNumber(const std::string& word)
{
    const std::string w = lower(word);
    if (w == "nan")
        return Number{0, std::numeric_limits<double>::quiet_NaN()};
    if (w == "inf" || w == "infinity")
        return Number{0, std::numeric_limits<double>::infinity()};
    return numberFromInt(static_cast<unsigned char>(word[0]));
}

bool AsciiParser::parse(Tree& tree)
{
    tree.ascii = true;
    // Peeking first makes the lexer skip leading comments, so a header comment is known before
    // deciding whether this text is a file at all.
    const Token& first = peek();
    std::optional<std::uint32_t> version;
    if (lexer_.firstComment())
        version = versionFromComment(*lexer_.firstComment());
    // Without a recognised header the text must at least start with a node name, otherwise it is
    // reported as not an FBX file.
    if (!version && first.kind != TokenKind::Name) {
        error_ = makeError("No FBX header comment and no node name at the start", first.offset);
        error_.description = kNotAnFbxFile;
        return false;
    }
    if (!parseNodes(tree.top, 0, std::string()))
        return false;
    // The first comment may appear only after the first node, so it is checked again once all the
    // text is read.
    if (!version && lexer_.firstComment())
        version = versionFromComment(*lexer_.firstComment());
    if (!version) {
        // With no version comment an Objects section is still required; a header FBXVersion
        // between 6000 and 10000 supplies the version, otherwise 7400 is used.
        if (!tree.find("Objects")) {
            error_ = makeError("No FBX header comment and no Objects section");
            error_.description = kNotAnFbxFile;
            return false;
        }
        if (const TreeNode* header = tree.find("FBXHeaderExtension"))
            if (const TreeNode* v = header->child("FBXVersion"))
                if (auto n = v->intValue(0); n && *n >= 6000 && *n <= 10000)
                    version = static_cast<std::uint32_t>(*n);
    }
    tree.version = version.value_or(7400);
    return true;
}

bool AsciiParser::parseNodes(std::vector<TreeNode>& out, int depth, const std::string& parentName)
{
    for (;;) {
        Token token = take();
        // End of text closes the top level cleanly but is a truncation inside braces; '}' ends
        // only a nested list, so a stray one at the top level is unexpected.
        if (token.kind == TokenKind::End) {
            if (depth > 0)
                return fail("Truncated file", token);
            return true;
        }
        if (token.kind == TokenKind::CloseBrace && depth > 0)
            return true;
        if (token.kind != TokenKind::Name)
            return unexpected(token);
        TreeNode node;
        if (!parseNode(std::move(token), node, depth, parentName))
            return false;
        out.push_back(std::move(node));
    }
}

bool AsciiParser::parseNode(Token nameToken, TreeNode& node, int depth, const std::string& parentName)
{
    // kMaxDepth bounds the recursion through parseNodes; names over 255 bytes are rejected.
    if (depth >= kMaxDepth)
        return fail("Nesting too deep", nameToken);
    if (nameToken.text.size() > 255)
        return fail("Name too long", nameToken);
    node.name = std::move(nameToken.text);
    node.offset = nameToken.offset;
    path_.push_back(&node.name);
    // isArrayNode decides from the parent and node names whether values go into one numeric array
    // or become separate scalar values.
    const bool arrayNode = isArrayNode(parentName, node.name);
    std::vector<Number> array;

    // A comma straight after the name is tolerated.
    if (peek().kind == TokenKind::Comma)
        take();
    // Values are read while each is followed by a comma; for a non-array node, values past
    // kMaxScalarValues are still consumed but not stored, and a Star starts an '*N {...}' block
    // whose numbers are kept only for array nodes.
    while (isValueToken(peek().kind)) {
        Token token = take();
        if (token.kind == TokenKind::Star) {
            if (!parseStarArray(arrayNode ? &array : nullptr))
                return false;
        } else if (arrayNode) {
            if (token.kind == TokenKind::String)
                return fail("String in an array", token);
            const Number n = token.kind == TokenKind::Number ? token.number : bareWordNumber(token.text);
            if (!addElement(array, n, token))
                return false;
        } else if (node.values.size() < kMaxScalarValues) {
            Value value;
            if (token.kind == TokenKind::String) {
                value.kind = Value::Kind::String;
                value.text = std::move(token.text);
            } else {
                value.number = token.kind == TokenKind::Number ? token.number : bareWordNumber(token.text);
            }
            node.values.push_back(std::move(value));
        }
        if (peek().kind != TokenKind::Comma)
            break;
        take();
    }
    // An array node always gets exactly one Array value, even when no elements were written.
    if (arrayNode) {
        Value value;
        value.kind = Value::Kind::Array;
        value.array = NumberArray(std::move(array));
        node.values.push_back(std::move(value));
    }

    // Children are optional; the block's '}' is consumed by parseNodes one level deeper.
    if (peek().kind == TokenKind::OpenBrace) {
        take();
        if (!parseNodes(node.children, depth + 1, node.name))
            return false;
    }
    path_.pop_back();
    return true;
}

// "*N { a: v, v, ... }": N is not trusted; the array holds what is actually written.
bool AsciiParser::parseStarArray(std::vector<Number>* into)
{
    // The count must be an integer number token; an immediately closed '{}' is an empty block,
    // otherwise an inner name is required but its spelling is not checked.
    Token count = take();
    if (count.kind != TokenKind::Number || !count.integer)
        return unexpected(count);
    Token open = take();
    if (open.kind != TokenKind::OpenBrace)
        return unexpected(open);
    Token name = take();
    if (name.kind == TokenKind::CloseBrace)
        return true;
    if (name.kind != TokenKind::Name)
        return unexpected(name);
    // Commas are skipped and numbers or bare words taken until '}'; with into null they are read
    // and discarded, and a string or nested brace fails.
    for (;;) {
        Token token = take();
        if (token.kind == TokenKind::CloseBrace)
            return true;
        if (token.kind == TokenKind::Comma)
            continue;
        if (token.kind == TokenKind::Number || token.kind == TokenKind::BareWord) {
            if (into) {
                const Number n = token.kind == TokenKind::Number ? token.number : bareWordNumber(token.text);
                if (!addElement(*into, n, token))
                    return false;
            }
            continue;
        }
        return unexpected(token);
    }
}

} // namespace

// Each call uses a fresh parser, so the element limit and lookahead start over; on failure error
// holds the message and tree may keep the top-level nodes already parsed.
bool parseAscii(std::span<const std::byte> data, Tree& tree, Error& error)
{
    AsciiParser parser(data, error);
    return parser.parse(tree);
}

} // namespace fbxr
