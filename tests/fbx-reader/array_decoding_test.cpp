// Binary arrays of every element type, raw and zlib-compressed, in both byte orders: each element
// reads with the integer and real views a scalar of that type would have.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "BinaryParser.h"
#include "NodeTree.h"
#include "binary_writer.h"

namespace {

using namespace fbxtest;

struct Expected {
    std::int64_t i;
    double d;
};

struct ArrayCase {
    const char* name;
    WValue value;
    std::vector<Expected> want;
};

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<ArrayCase> arrayCases()
{
    return {
        // Reals: the integer view truncates toward zero, saturates, and is 0 for NaN.
        {"doubles",
         wReals('d', {2.75, -2.75, 1e300, -1e300, kNaN, 0.5}),
         {{2, 2.75}, {-2, -2.75}, {kMax64, 1e300}, {kMin64, -1e300}, {0, kNaN}, {0, 0.5}}},
        // Singles widen exactly; 16777217 is not a single and reads as 16777216.
        {"floats",
         wReals('f', {0.1, -3.5, 16777217.0}),
         {{0, static_cast<double>(0.1f)}, {-3, -3.5}, {16777216, 16777216.0}}},
        {"int32",
         wInts('i', {-7, 2147483647, -2147483648LL}),
         {{-7, -7.0}, {2147483647, 2147483647.0}, {-2147483648LL, -2147483648.0}}},
        // 2^53 + 1 keeps its integer view; its real view rounds to 2^53.
        {"int64",
         wInts('l', {-5, 9007199254740993LL, kMin64}),
         {{-5, -5.0}, {9007199254740993LL, 9007199254740992.0}, {kMin64, -9223372036854775808.0}}},
        {"booleans", wInts('b', {0, 1, 5}), {{0, 0.0}, {1, 1.0}, {1, 1.0}}},
        {"bytes", wInts('c', {0, 200, 255}), {{0, 0.0}, {200, 200.0}, {255, 255.0}}},
        // Five doubles make neither whole positions nor whole UVs: kept as doubles under either name.
        {"doubles_not_whole_points",
         wReals('d', {1.5, -2.5, 3.5, 4.5, 5.5}),
         {{1, 1.5}, {-2, -2.5}, {3, 3.5}, {4, 4.5}, {5, 5.5}}},
        {"empty", wReals('d', {}), {}},
    };
}

class ArrayDecoding : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayDecoding, EveryEncodingGivesBothViews)
{
    for (const std::uint32_t encoding : {0u, 1u}) {
        for (const bool bigEndian : {false, true}) {
            // Both are array nodes, so the array is kept; doubles under them are decoded as points.
            for (const auto& [parent, name] :
                 {std::pair<const char*, const char*>{"Geometry", "Vertices"}, {"LayerElementUV", "UV"}}) {
                for (const std::uint32_t version : {7400u, 7500u}) {
                    SCOPED_TRACE("encoding " + std::to_string(encoding) +
                                 (bigEndian ? " big-endian " : " little-endian ") + std::to_string(version) + " " +
                                 name);
                    WValue value = GetParam().value;
                    value.encoding = encoding;
                    const std::vector<unsigned char> bytes =
                        BinaryWriter(version, bigEndian).write({wNode(parent, {}, {wNode(name, {value})})});
                    fbxr::Tree tree;
                    fbxr::Error error;
                    ASSERT_TRUE(fbxr::parseBinary(std::as_bytes(std::span<const unsigned char>(bytes)), tree, error))
                        << error.detail;
                    ASSERT_EQ(1u, tree.top.size());
                    ASSERT_EQ(1u, tree.top[0].children.size());
                    const fbxr::NumberArray* array = tree.top[0].children[0].arrayValue();
                    ASSERT_NE(nullptr, array);
                    const std::vector<Expected>& want = GetParam().want;
                    ASSERT_EQ(want.size(), array->size());
                    for (std::size_t k = 0; k < want.size(); ++k) {
                        const fbxr::Number n = (*array)[k];
                        EXPECT_EQ(want[k].i, n.i) << "element " << k;
                        if (std::isnan(want[k].d))
                            EXPECT_TRUE(std::isnan(n.d)) << "element " << k;
                        else
                            EXPECT_EQ(want[k].d, n.d) << "element " << k;
                    }
                    // Walking the elements gives the same reals as indexing them.
                    std::vector<double> walked;
                    array->visit([&](auto values) {
                        for (const auto& v : values)
                            walked.push_back(fbxr::realOf(v));
                    });
                    ASSERT_EQ(want.size(), walked.size());
                    for (std::size_t k = 0; k < want.size(); ++k)
                        EXPECT_TRUE(std::isnan(want[k].d) ? std::isnan(walked[k]) : walked[k] == want[k].d)
                            << "element " << k;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, ArrayDecoding, ::testing::ValuesIn(arrayCases()),
                         [](const ::testing::TestParamInfo<ArrayCase>& info) { return std::string(info.param.name); });

} // namespace
