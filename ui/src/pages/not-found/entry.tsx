import { NotFoundPage } from "../../components/NotFoundPage";
import { mountPage } from "../mount";

mountPage(NotFoundPage);
