import { mountPage } from "../mount";
import { MainPage } from "./MainPage";

mountPage(MainPage);
