/*
 * Holds JSON answers as string constants and registers them with a FakeJsonServer through serve().
 * The answers refer to one another by id: film 603 names collection 2344, which lists 603 as a
 * part, and the find, trending and popular answers lead back to 603 or 1399. An id changed in one
 * constant therefore has to change in the others and in the paths of serve(). The constants are
 * raw strings, so whatever stands between the delimiters, line breaks included, is part of the
 * JSON.
 */
#pragma once

// TMDB answers for the metadata tests, served by a FakeJsonServer under "/3": a search, a find,
// the film 603 with its credits, videos, release dates and collection, the series 1399 with its
// first season, the collection 2344, trending, popular films and series, and "/configuration",
// which answers only the given key (401 for any other).

#include "fake_json_server.h"

#include <string>

namespace zelv::test::tmdb {

// Several lists give a different result to code that just takes the first entry: a blank company
// comes before the named one, a director of photography before the two directors, a teaser before
// the trailer, and for DE a blank certification before 16.
inline const char* kMatrixFilm = R"({"id":603,"title":"The Matrix","original_title":"The Matrix",
 "overview":"A hacker learns what the world really is.","poster_path":"/matrix.jpg","backdrop_path":"/matrix-b.jpg",
 "release_date":"1999-03-30","runtime":136,"vote_average":8.2,"imdb_id":"tt0133093",
 "genres":[{"id":28,"name":"Action"},{"id":878,"name":"Science Fiction"}],
 "belongs_to_collection":{"id":2344,"name":"The Matrix Collection"},
 "production_companies":[{"name":" "},{"name":"Village Roadshow Pictures"}],
 "credits":{"cast":[{"name":"Keanu Reeves","character":"Neo","order":0,"profile_path":"/keanu.jpg"},
   {"name":"Laurence Fishburne","character":"Morpheus","order":1}],
  "crew":[{"name":"Bill Pope","job":"Director of Photography"},{"name":"Lana Wachowski","job":"Director"},
   {"name":"Lilly Wachowski","job":"Director"}]},
 "videos":{"results":[{"site":"YouTube","type":"Teaser","key":"teaser1"},
   {"site":"YouTube","type":"Trailer","official":true,"key":"vKQi3bBA1y8"}]},
 "external_ids":{"imdb_id":"tt0133093"},
 "release_dates":{"results":[{"iso_3166_1":"US","release_dates":[{"certification":"R"}]},
   {"iso_3166_1":"DE","release_dates":[{"certification":" "},{"certification":"16"}]}]}})";

// Season 0 is listed without a poster and has no path in serve(); only season 1 can be fetched.
// Unlike the film, the series has an empty crew and no videos, and names its makers in created_by.
inline const char* kThronesSeries = R"({"id":1399,"name":"Game of Thrones","original_name":"Game of Thrones",
 "overview":"Seven noble families fight for the land.","poster_path":"/got.jpg","first_air_date":"2011-04-17",
 "vote_average":8.4,"genres":[{"name":"Drama"}],
 "created_by":[{"name":"David Benioff"},{"name":"D. B. Weiss"}],
 "networks":[{"name":"HBO"}],
 "seasons":[{"season_number":0,"name":"Specials"},{"season_number":1,"name":"Season 1","poster_path":"/s1.jpg"}],
 "credits":{"cast":[{"name":"Emilia Clarke","character":"Daenerys Targaryen","order":0}],"crew":[]},
 "videos":{"results":[]},
 "external_ids":{"imdb_id":"tt0944947","tvdb_id":121361},
 "content_ratings":{"results":[{"iso_3166_1":"US","rating":"TV-MA"},{"iso_3166_1":"DE","rating":"16"}]}})";

// The second episode lacks a runtime and has an empty overview, while the first has both.
inline const char* kThronesSeason1 = R"({"episodes":[
 {"id":63056,"episode_number":1,"name":"Winter Is Coming","overview":"Lord Stark is asked to serve.",
  "still_path":"/e1.jpg","runtime":62,"air_date":"2011-04-17"},
 {"id":63057,"episode_number":2,"name":"The Kingsroad","overview":"","still_path":"/e2.jpg","air_date":"2011-04-24"}]})";

// The last part has a blank title and no release date. Neither 604 nor 605 has a detail path in
// serve().
inline const char* kMatrixCollection = R"({"id":2344,"name":"The Matrix Collection","overview":"The trilogy.",
 "poster_path":"/coll.jpg","parts":[{"id":603,"title":"The Matrix","release_date":"1999-03-30"},
 {"id":604,"title":"The Matrix Reloaded","release_date":"2003-05-15"},{"id":605,"title":" "}]})";

inline const char* kMatrixSearch = R"({"results":[{"id":603,"title":"The Matrix","release_date":"1999-03-30",
 "poster_path":"/matrix.jpg","overview":"A hacker learns."}]})";

// Mixes media types: besides a film and a series there is a person, and film 9999, which has no
// path in serve().
inline const char* kTrending = R"({"results":[{"id":603,"media_type":"movie","title":"The Matrix"},
 {"id":1399,"media_type":"tv","name":"Game of Thrones"},{"id":287,"media_type":"person","name":"Brad Pitt"},
 {"id":9999,"media_type":"movie","title":"Nowhere Local"}]})";

// These entries carry no media_type, unlike those of kTrending, so their kind follows from the
// request path alone.
inline const char* kPopularMovies =
    R"({"results":[{"id":603,"title":"The Matrix"},{"id":604,"title":"The Matrix Reloaded"}]})";

inline const char* kPopularTv = R"({"results":[{"id":1399,"name":"Game of Thrones"}]})";

// Every answer above at its path, with "/configuration" and every other request bound to `key`.
inline void serve(FakeJsonServer& server, const std::string& key) {
    server.requireKey("api_key", key);
    server.set("/3/configuration", R"({"images":{"secure_base_url":"https://image.example/t/p/"}})");
    server.set("/3/movie/603", kMatrixFilm);
    server.set("/3/tv/1399", kThronesSeries);
    server.set("/3/tv/1399/season/1", kThronesSeason1);
    server.set("/3/collection/2344", kMatrixCollection);
    server.set("/3/search/movie", kMatrixSearch);
    // The same body answers both searches, so a multi search result carries no media_type, and the
    // series search below finds nothing.
    server.set("/3/search/multi", kMatrixSearch);
    server.set("/3/search/tv", R"({"results":[]})");
    server.set("/3/find/tt0133093",
               R"({"movie_results":[{"id":603,"title":"The Matrix","release_date":"1999-03-30"}]})");
    server.set("/3/trending/all/week", kTrending);
    server.set("/3/movie/popular", kPopularMovies);
    server.set("/3/tv/popular", kPopularTv);
}

} // namespace zelv::test::tmdb
